#pragma once

#include <span>
#include <string>

#include "commands/wiped_json.h"
#include "core/app_error.h"
#include "core/secret.h"
#include "provision/setup_state.h"

namespace cva {

// The server a run sets up, as the wizard chose it.
struct ProvisionTarget {
  enum class Kind : std::uint8_t { supabase_cloud, supabase_cloud_existing, self_hosted };
  Kind kind = Kind::supabase_cloud;
  std::string client_slug;
  std::string organization_slug;  // supabase_cloud
  std::string project_name;       // supabase_cloud
  std::string project_ref;        // supabase_cloud_existing
  std::string server_url;         // self_hosted, normalised
  SecretString service_key;       // self_hosted
};

// 2 to 40 characters: the first of [a-z0-9], the others of [a-z0-9-].
bool is_valid_client_slug(std::string_view slug);
// 20 to 4096 bytes, each visible ASCII (0x21..0x7E).
bool is_valid_service_key(std::string_view key);

// The target object of a run, "kind" telling which fields it carries; "INVALID_CODE" for an unknown kind, a
// missing field or a value of the wrong form. The server address comes back normalised.
Result<ProvisionTarget> parse_provision_target(const Json& value);

// The steps of the target's kind, in the order they run.
std::span<const ProvisionStep> provision_plan(ProvisionTarget::Kind kind);

// Writes the target into the state: a new project or server drops the steps that belong to the old one, and
// the server's address and key with them. A cloud target needs a stored credential counted done, else
// "SUPABASE_ACCESS_NEEDED".
Result<void> record_target(SetupState& state, const ProvisionTarget& target);

}  // namespace cva
