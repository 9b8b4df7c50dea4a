#include "session/session_store.h"

#include <map>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/file_io.h"
#include "core/secret_json_reader.h"
#include "protect/hidden.h"

namespace cva {
namespace {

// Zeroes every buffer it takes back, so the copies that the JSON writer makes of the values do not linger in
// freed memory. A text short enough to sit inside its string object never reaches it.
template <class T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept {
    secure_zero(static_cast<void*>(p), n * sizeof(T));
    std::allocator<T>().deallocate(p, n);
  }
  template <class U>
  bool operator==(const WipingAllocator<U>&) const noexcept {
    return true;
  }
};

using WipedString = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;
using WipedJson = nlohmann::basic_json<std::map, std::vector, WipedString, bool, std::int64_t, std::uint64_t,
                                       double, WipingAllocator>;

// One JSON object whose members are all strings; a later member of the same name replaces an earlier one.
std::optional<SessionEntries> parse_entries(std::span<const std::uint8_t> text) {
  SecretJsonReader reader(text);
  SessionEntries entries;
  const bool parsed = reader.whole_object([&](SecretString key) {
    if (!reader.consume('"')) return false;
    auto value = reader.string();
    if (!value) return false;
    entries.insert_or_assign(std::string(key.view()), std::move(*value));
    return true;
  });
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
