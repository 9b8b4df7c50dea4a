#pragma once

#include <string>
#include <utility>

#include "provision/gateway_sql_runner.h"
#include "provision/provision_http.h"
#include "support/stand_in.h"

namespace cva::test {

// The stand-in as the provisioning client reaches it, by the platform's host names.
inline HttpReach provision_reach(const StandIn& stand_in) {
  HttpReach options;
  options.ca_file = stand_in.facts().value("caFile", "");
  options.connect_to = {stand_in.facts().value("connectTo", "")};
  return options;
}

// The stand-in's self-hosted stack, reached through its gateway with the stack's service key.
struct SelfHostedStack {
  StandIn stand_in;
  Json stack = stand_in.control("GET", "self-hosted").body;
  std::string server_url = stack.value("serverUrl", "");
  ProvisionHttp http = std::move(*build_http_client({server_url}, provision_reach(stand_in)));
  GatewaySqlRunner runner{http, server_url, SecretString(stack.value("serviceKey", ""))};
};

}  // namespace cva::test
