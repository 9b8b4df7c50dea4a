#include "session_store.h"

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "file_io.h"
#include "hidden.h"

namespace cva {
namespace {

// Zeroes every buffer it takes back, so the copies that the JSON reader and writer make of the values do not
// linger in freed memory. A text short enough to sit inside its string object never reaches it.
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

// Takes the members of one JSON object whose values are all strings; anything else stops the reading.
class StoreReader {
 public:
  using string_t = WipedString;

  bool start_object(std::size_t) { return depth_++ == 0; }
  bool end_object() {
    --depth_;
    return true;
  }
  bool key(string_t& name) {
    key_.assign(name.data(), name.size());
    return true;
  }
  bool string(string_t& value) {
    if (depth_ != 1) return false;
    entries_.insert_or_assign(key_, SecretString(std::string_view(value.data(), value.size())));
    return true;
  }
  bool null() { return false; }
  bool boolean(bool) { return false; }
  bool number_integer(std::int64_t) { return false; }
  bool number_unsigned(std::uint64_t) { return false; }
  template <class Text>  // the binary formats' reader passes another string type
  bool number_float(double, const Text&) {
    return false;
  }
  bool binary(WipedJson::binary_t&) { return false; }
  bool start_array(std::size_t) { return false; }
  bool end_array() { return false; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  SessionEntries take() { return std::move(entries_); }

 private:
  int depth_ = 0;
  std::string key_;
  SessionEntries entries_;
};

SessionEntries parse_session_store(std::span<const std::uint8_t> text) {
  StoreReader reader;
  if (!WipedJson::sax_parse(text.begin(), text.end(), &reader)) return {};
  return reader.take();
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
