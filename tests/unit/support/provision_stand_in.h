#pragma once

#include <gtest/gtest.h>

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

// A test suite that shares one stand-in, started once for the suite; each test begins with the stand-in's request
// log and faults cleared. A derived SetUp calls this one first and stops on a fatal failure.
class StandInSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { stand_in_ = new StandIn(); }
  static void TearDownTestSuite() {
    delete stand_in_;
    stand_in_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(stand_in_->ready());
    control("DELETE", "requests");
    control("DELETE", "faults");
  }

  // A control call that must succeed; its answer's body.
  static Json control(const std::string& method, const std::string& path, const Json& body = nullptr) {
    const auto answer = stand_in_->control(method, path, body);
    EXPECT_TRUE(answer.status >= 200 && answer.status <= 299) << method << " " << path << ": " << answer.body;
    return answer.body;
  }

  static inline StandIn* stand_in_ = nullptr;
};

}  // namespace cva::test
