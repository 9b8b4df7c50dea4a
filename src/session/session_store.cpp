/*
 * Converts the session's entries to JSON text and back, and passes that text through a protected
 * file. Loading reads the file, parses it and falls back to no entries when either step fails.
 * Writing serialises the entries, checks the length of the text, protects it and wipes the text
 * afterwards. Both directions must use the same entropy, or a written file could not be read back.
 */
#include "session/session_store.h"

#include <optional>
#include <string>

#include "core/file_io.h"
#include "core/secret_json_reader.h"
#include "core/wiped_json.h"
#include "protect/hidden.h"

namespace cva {
namespace {

// One JSON object whose members are all strings; a later member of the same name replaces an earlier one.
std::optional<SessionEntries> parse_entries(std::span<const std::uint8_t> text) {
  SecretJsonReader reader(text);
  SessionEntries entries;
  const bool parsed = reader.whole_object([&](SecretString key) {
    // A value has to open with a quote, so a number, a null or a nested object fails the whole
    // parse, not just this member.
    if (!reader.consume('"')) return false;
    auto value = reader.string();
    if (!value) return false;
    entries.insert_or_assign(std::string(key.view()), std::move(*value));
    return true;
  });
  // Members read before the failure are dropped too; a partly read session is not returned.
  if (!parsed) return std::nullopt;
  return entries;
}

SessionEntries parse_session_store(std::span<const std::uint8_t> text) {
  auto entries = parse_entries(text);
  return entries ? std::move(*entries) : SessionEntries();
}

Result<WipedString> serialise_session_store(const SessionEntries& entries) {
  try {
    WipedJson object = WipedJson::object();
    for (const auto& [key, value] : entries) {
      object.emplace(WipedString(key.data(), key.size()), WipedString(value.view().data(), value.size()));
    }
    return object.dump();
  } catch (const WipedJson::exception&) {
    return AppError::internal();
  }
}

}  // namespace

SessionEntries load_session_store(const std::filesystem::path& path, KeySource& keys) {
  const SecretBytes entropy = session_store_entropy();
  const ProtectedFileRead read = read_protected_file(path, entropy.span(), keys);
  if (read.outcome != ProtectedFileRead::Outcome::plain) return {};
  return parse_session_store(read.plain.span());
}

Result<void> write_session_store(const SessionStore& store, KeySource& keys) {
  if (store.entries.empty()) {
    if (!remove_file_if_exists(store.path)) return AppError::io();
    return {};
  }
  auto text = serialise_session_store(store.entries);
  if (!text) return text.error();
  // Stays a refusal when the text is too long, and still reaches the wipe below.
  Result<void> written = AppError::not_allowed();
  if (text->size() <= kMaxSessionStoreTextBytes) {
    const SecretBytes entropy = session_store_entropy();
    written = write_protected_file(store.path, as_bytes(*text), entropy.span(), ProtectionScope::user, keys);
  }
  // A short text sits inside the string object, where the allocator does not see it.
  secure_zero(text->data(), text->size());
  return written;
}

}  // namespace cva
