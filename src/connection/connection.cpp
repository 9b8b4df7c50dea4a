#include "connection/connection.h"

#include "core/file_io.h"
#include "core/unicode_text.h"
#include "os/file_ownership.h"
#include "protect/hidden.h"

namespace cva {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Drops one leading byte-order mark, then Unicode white space at both ends. The text must be UTF-8.
std::string_view trim_code_file_text(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (std::size_t offset = 0; offset < text.size();) {
    const std::size_t start = offset;
    const auto c = next_code_point(text, offset);
    if (!c) break;
    if (is_white_space(*c)) continue;
    begin = std::min(begin, start);
    end = offset;
  }
  return begin < end ? text.substr(begin, end - begin) : std::string_view();
}

}  // namespace

void to_json(Json& json, const ConnectionCode& code) {
  json = {{"backendUrl", code.backend_url},
          {"publishableKey", code.publishable_key},
          {"secret", code.secret.view()}};
}

void to_json(Json& json, const ConnectionRecord& record) {
  json = {{"backendUrl", record.backend_url}, {"publishableKey", record.publishable_key}};
}

void to_json(Json& json, const ConnectionCodeFileText& file) {
  json = file.text.view();
}

Result<ConnectionCode> connection_parse(CommandContext&, const ConnectionParseArgs& args) {
  return parse_connection_code(args.code.view());
}

Result<void> connection_save(CommandContext& ctx, const ConnectionSaveArgs& args) {
  auto connection = lock_state(ctx.state.connection);
  if (!connection) return connection.error();
  auto path = connection_record_path(ctx.env);
  if (!path) return path.error();
  const ConnectionRecord record{args.backend_url, args.publishable_key};
  if (!is_valid_connection_record(record)) return AppError::invalid_code();
  auto dirs = ctx.dirs();
  if (!dirs) return dirs.error();
  KeySource keys = ctx.key_source(*dirs);
  return write_connection_record(*path, record, keys);
}

Result<std::optional<ConnectionRecord>> connection_load(CommandContext& ctx, const NoArgs&) {
  auto connection = lock_state(ctx.state.connection);
  if (!connection) return connection.error();
  auto path = connection_record_path(ctx.env);
  if (!path) return path.error();
  auto dirs = ctx.dirs();
  if (!dirs) return dirs.error();
  KeySource keys = ctx.key_source(*dirs);
  return load_connection_record(*path, keys);
}

Result<void> connection_clear(CommandContext& ctx, const NoArgs&) {
  auto connection = lock_state(ctx.state.connection);
  if (!connection) return connection.error();
  auto path = connection_record_path(ctx.env);
  if (!path) return path.error();
  if (!remove_file_if_exists(*path)) return AppError::io();
  return {};
}

Result<std::optional<ConnectionCodeFileText>> connection_code_file(CommandContext& ctx, const NoArgs&) {
  auto dirs = ctx.dirs();
  if (!dirs) return dirs.error();
  if (!dirs->machine) return std::optional<ConnectionCodeFileText>();
  auto read = read_root_controlled_file(*dirs->machine, kConnectionCodeFileName, kMaxConnectionCodeFileBytes);
  if (!read) {
    if (read.error() == make_error_code(FileError::file_too_large)) return AppError::invalid_code();
    return AppError::io();
  }
  if (!*read) return std::optional<ConnectionCodeFileText>();
  const std::string_view text(reinterpret_cast<const char*>((*read)->data()), (*read)->size());
  if (!is_valid_utf8(text)) return AppError::invalid_code();
  return std::optional<ConnectionCodeFileText>(
      ConnectionCodeFileText{SecretString(trim_code_file_text(text))});
}

}  // namespace cva
