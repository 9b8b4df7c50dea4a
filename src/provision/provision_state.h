#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "commands/commands.h"
#include "provision/setup_state.h"

namespace cva {

struct ProvisionMarkStepArgs {
  std::int64_t wizard_step = 0;
  std::optional<std::string> admin_username;
  static ProvisionMarkStepArgs read(ArgReader& r) {
    return {r.integer<std::int64_t>("wizardStep"), r.optional_string("adminUsername")};
  }
};

// 3 to 32 characters: the first of [a-z0-9], the others of [a-z0-9._-].
bool is_valid_admin_username(std::string_view name);

// The wizard's state without its secrets, or null when there is no valid state. Takes no permit.
Result<Json> provision_state_load(CommandContext& ctx, const NoArgs& args);

// Moves the wizard forward (never back) and sets the first administrator's name when one is given; rewrites
// the file only when something changed. Without a state it begins one, on the second screen, taking in a
// credential that so far was held only in memory. "NOT_ALLOWED" for a step outside 1..5 or a bad name.
Result<void> provision_mark_step(CommandContext& ctx, const ProvisionMarkStepArgs& args);

struct SetupSecretText {
  SecretString text;
};
void to_json(Json& json, const SetupSecretText& secret);

// The setup secret, made and saved on first use. "NOT_ALLOWED" without a state.
Result<SetupSecretText> provision_setup_secret(CommandContext& ctx, const NoArgs& args);

// Ends the wizard's state; succeeds when there was none. The credential in memory stays.
Result<void> provision_clear(CommandContext& ctx, const NoArgs& args);

// Asks a waiting sign-in or a run to stop. Runs at once, on the delivering thread, without the permit.
Result<void> provision_oauth_cancel(CommandContext& ctx, const NoArgs& args);

}  // namespace cva
