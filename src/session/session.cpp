/*
 * Keeps the page's session as key and value pairs in memory and mirrors them in a protected store
 * file. Each command that touches the entries locks the session state and gets the store from
 * loaded_store, which reads the file on first use. Changes are made to the in-memory map first,
 * and then the whole file is rewritten from it. Signing out also releases uploads and previews
 * before the entries are wiped.
 */
#include "session/session.h"

#include "core/file_io.h"
#include "core/unicode_text.h"
#include "files/preview_cache.h"
#include "files/upload_files.h"
#include "protect/hidden.h"
#include "session/session_store.h"

namespace cva {
namespace {

constexpr std::size_t kMaxSessionKeyBytes = 256;
constexpr std::size_t kMaxSessionValueBytes = 256 * 1024;
// Counts the keys and values of all entries together. Four values of 256 KiB already use it up, so
// with their keys they are refused.
constexpr std::size_t kMaxSessionTotalBytes = 1024 * 1024;

bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// The length limit counts bytes, not characters. The loop has no increment of its own because
// next_code_point moves offset past what it reads; a position that yields no code point refuses
// the key.
bool is_valid_session_key(std::string_view key) {
  if (key.empty() || key.size() > kMaxSessionKeyBytes) return false;
  for (std::size_t offset = 0; offset < key.size();) {
    const auto c = next_code_point(key, offset);
    if (!c || is_control(*c)) return false;
  }
  return true;
}

std::size_t total_bytes(const SessionEntries& entries) {
  std::size_t total = 0;
  for (const auto& [key, value] : entries) total += key.size() + value.size();
  return total;
}

// The store, read from its file by the first command that gets this far; "IO" while there is no per-user
// folder, so a later command tries again.
Result<SessionStore*> loaded_store(CommandContext& ctx, SessionState& session) {
  // The pointer leads into the session state, so callers may use it only while they hold the
  // session lock.
  if (session.loaded) return &*session.loaded;
  auto dirs = ctx.dirs();
  if (!dirs) return dirs.error();
  std::filesystem::path path = dirs->user / session_store_file_name().view();
  KeySource keys = ctx.key_source(*dirs);
  SessionEntries entries = load_session_store(path, keys);
  // An unreadable file gives empty entries and still counts as loaded, so later commands do not
  // read it again.
  session.loaded = SessionStore{std::move(path), std::move(entries)};
  return &*session.loaded;
}

Result<void> write_store(CommandContext& ctx, const SessionStore& store) {
  auto dirs = ctx.dirs();
  if (!dirs) return dirs.error();
  KeySource keys = ctx.key_source(*dirs);
  return write_session_store(store, keys);
}

// Memory is emptied before the file is removed, so the entries are gone from this run even when
// the removal fails.
Result<void> wipe_session(CommandContext& ctx) {
  auto session = lock_state(ctx.state.session);
  if (!session) return session.error();
  auto store = loaded_store(ctx, **session);
  if (!store) return store.error();
  (*store)->entries.clear();
  if (!remove_file_if_exists((*store)->path)) return AppError::io();
  return {};
}

}  // namespace

void to_json(Json& json, const SessionValue& value) {
  json = value.value.view();
}

Result<std::optional<SessionValue>> session_get(CommandContext& ctx, const SessionKeyArgs& args) {
  auto session = lock_state(ctx.state.session);
  if (!session) return session.error();
  auto store = loaded_store(ctx, **session);
  if (!store) return store.error();
  const auto it = (*store)->entries.find(args.key);
  if (it == (*store)->entries.end()) return std::optional<SessionValue>();
  // The answer gets a SecretString of its own, since the stored entry may change once the lock is
  // released.
  return std::optional(SessionValue{SecretString(it->second.view())});
}

Result<void> session_set(CommandContext& ctx, const SessionSetArgs& args) {
  if (!is_valid_session_key(args.key) || args.value.size() > kMaxSessionValueBytes) {
    return AppError::not_allowed();
  }
  auto session = lock_state(ctx.state.session);
  if (!session) return session.error();
  auto store = loaded_store(ctx, **session);
  if (!store) return store.error();
  SessionEntries& entries = (*store)->entries;

  // The map is changed in place first, because both the size check and the write work on the whole
  // map. The old value is kept aside for the rollback below.
  auto [it, inserted] = entries.try_emplace(args.key);
  std::optional<SecretString> replaced;
  if (!inserted) replaced = std::move(it->second);
  it->second = SecretString(args.value.view());

  // Starting as a refusal lets a total over the limit take the same rollback path as a failed
  // write: an existing key gets its old value back, a new key is erased.
  Result<void> changed = AppError::not_allowed();
  if (total_bytes(entries) <= kMaxSessionTotalBytes) changed = write_store(ctx, **store);
  if (!changed) {
    if (replaced) {
      it->second = std::move(*replaced);
    } else {
      entries.erase(it);
    }
  }
  return changed;
}

Result<void> session_remove(CommandContext& ctx, const SessionKeyArgs& args) {
  auto session = lock_state(ctx.state.session);
  if (!session) return session.error();
  auto store = loaded_store(ctx, **session);
  if (!store) return store.error();
  const auto it = (*store)->entries.find(args.key);
  if (it == (*store)->entries.end()) return {};
  (*store)->entries.erase(it);
  // When the last entry was just erased, this removes the store file instead of writing an empty
  // object.
  return write_store(ctx, **store);
}

Result<void> session_clear(CommandContext& ctx, const NoArgs&) {
  // One lock at a time, in this order; a sign-out must not leave the session behind because an upload or a
  // preview could not be released.
  const Result<void> uploads = release_all_upload_sources(ctx.state.uploads);
  const Result<void> previews = clear_preview_cache(ctx.state.previews);
  const Result<void> session = wipe_session(ctx);
  for (const Result<void>* step : {&uploads, &previews, &session}) {
    if (!*step) return step->error();
  }
  return {};
}

}  // namespace cva
