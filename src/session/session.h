#pragma once

#include <optional>
#include <string>

#include "commands/commands.h"

namespace cva {

struct SessionKeyArgs {
  std::string key;
  static SessionKeyArgs read(ArgReader& r) { return {r.string("key")}; }
};

struct SessionValue {
  SecretString value;
};
void to_json(Json& json, const SessionValue& value);

// The value stored under the key, or null.
Result<std::optional<SessionValue>> session_get(CommandContext& ctx, const SessionKeyArgs& args);

struct SessionSetArgs {
  std::string key;
  SecretString value;
  static SessionSetArgs read(ArgReader& r) { return {r.string("key"), r.secret_string("value")}; }
};

// Stores the value under the key, in memory and in the store file together; a refused or failed change leaves
// both as they were.
Result<void> session_set(CommandContext& ctx, const SessionSetArgs& args);

// A key that is not stored is no error and writes nothing.
Result<void> session_remove(CommandContext& ctx, const SessionKeyArgs& args);

// Ends the session: every upload source and preview is released, then every entry and the store file are
// wiped. Each step runs even when one before it failed; the first failure is reported.
Result<void> session_clear(CommandContext& ctx, const NoArgs& args);

}  // namespace cva
