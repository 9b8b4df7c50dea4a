#pragma once

#include <optional>
#include <string>

#include "commands/commands.h"
#include "connection/connection_code.h"
#include "connection/connection_record.h"

namespace cva {

inline constexpr char kConnectionCodeFileName[] = "connection-code.txt";
inline constexpr std::size_t kMaxConnectionCodeFileBytes = 4096;

struct ConnectionParseArgs {
  SecretString code;
  static ConnectionParseArgs read(ArgReader& r) { return {r.secret_string("code")}; }
};

struct ConnectionSaveArgs {
  std::string backend_url;
  std::string publishable_key;
  static ConnectionSaveArgs read(ArgReader& r) {
    return {r.string("backendUrl"), r.string("publishableKey")};
  }
};

// The administrator's connection-code file, trimmed; the page passes it on to `connection_parse`.
struct ConnectionCodeFileText {
  SecretString text;
};

void to_json(Json& json, const ConnectionCode& code);
void to_json(Json& json, const ConnectionRecord& record);
void to_json(Json& json, const ConnectionCodeFileText& file);

// Decodes and checks a connection code; touches no file and no state. Every failure is "INVALID_CODE".
Result<ConnectionCode> connection_parse(CommandContext& ctx, const ConnectionParseArgs& args);

// Replaces the saved connection. "INVALID_CODE" for a value that a connection code could not hold.
Result<void> connection_save(CommandContext& ctx, const ConnectionSaveArgs& args);

// The saved connection, or null when there is none usable.
Result<std::optional<ConnectionRecord>> connection_load(CommandContext& ctx, const NoArgs& args);

// Forgets the saved connection; succeeds when there was none.
Result<void> connection_clear(CommandContext& ctx, const NoArgs& args);

// The text of "connection-code.txt" in the machine folder, or null when there is no such file or root alone
// could not have written it. "INVALID_CODE" for a file over 4,096 bytes or not UTF-8.
Result<std::optional<ConnectionCodeFileText>> connection_code_file(CommandContext& ctx, const NoArgs& args);

}  // namespace cva
