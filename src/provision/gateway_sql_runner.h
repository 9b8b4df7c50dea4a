#pragma once

#include <chrono>
#include <string>

#include "core/secret.h"
#include "core/wiped_json.h"
#include "provision/provision_http.h"
#include "provision/sql_runner.h"

namespace cva {

inline constexpr std::chrono::seconds kGatewaySqlTimeout{60};

// SQL through a self-hosted stack's gateway, authorised by the stack's service key.
class GatewaySqlRunner : public SqlRunner {
 public:
  // `server_url` is the stack's canonical origin; `http` outlives the runner.
  GatewaySqlRunner(ProvisionHttp& http, std::string server_url, SecretString service_key)
      : http_(http), server_url_(std::move(server_url)), service_key_(std::move(service_key)) {}

  // 401 is "SUPABASE_REFUSED" when the gateway asks for a login of its own (Basic), else
  // "SUPABASE_ACCESS_NEEDED"; 403 "SUPABASE_ACCESS_NEEDED"; 408, 503 and 504 "SUPABASE_UNREACHABLE".
  Result<WipedJson> run_sql(std::string_view sql) override;

 private:
  ProvisionHttp& http_;
  std::string server_url_;
  SecretString service_key_;
};

// Whether a stack's public auth settings refuse sign-ups and anonymous users and allow e-mail sign-in.
bool auth_settings_ok(const WipedJson& settings);

}  // namespace cva
