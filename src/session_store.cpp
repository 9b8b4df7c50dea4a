/*
 * Saves the session's entries as JSON in a protected file and reads them back, keeping the values
 * in wiped memory on the way. Writing goes through a JSON type whose allocator zeroes what it
 * frees, while reading uses a small strict parser of its own. Loading gives either the complete
 * set of entries or none. Both directions take their entropy from session_store_entropy, which has
 * to match for a file to be readable again.
 */
#include "session_store.h"

#include <map>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "file_io.h"
#include "hidden.h"
#include "unicode_text.h"

namespace cva {
namespace {

// Zeroes every buffer it takes back, so the copies that the JSON writer makes of the values do not linger in
// freed memory. A text short enough to sit inside its string object never reaches it.
template <class T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() = default;
  // Containers rebind the allocator to their own node types and need this conversion. There is no
  // state to carry over.
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept {
    // Here n is the count that was allocated, so the whole capacity is zeroed, not only the
    // characters in use. It must happen before the memory is given back.
    secure_zero(static_cast<void*>(p), n * sizeof(T));
    std::allocator<T>().deallocate(p, n);
  }
  // Memory from one instance can be freed by another, so containers may hand over whole buffers
  // when moved.
  template <class U>
  bool operator==(const WipingAllocator<U>&) const noexcept {
    return true;
  }
};

using WipedString = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;
using WipedJson = nlohmann::basic_json<std::map, std::vector, WipedString, bool, std::int64_t, std::uint64_t,
                                       double, WipingAllocator>;

// Reads one JSON object whose members are all strings, every byte of a value only ever in wiped storage: the
// library's reader keeps an unwiped copy of each token it scans.
class StoreParser {
 public:
  // Only a view is kept, so the text must outlive the parser.
  explicit StoreParser(std::span<const std::uint8_t> text) : text_(text) {}

  std::optional<SessionEntries> parse() {
    SessionEntries entries;
    skip_space();
    if (!take('{')) return std::nullopt;
    skip_space();
    if (!take('}')) {
      // After a comma another member must follow: in {"a":"b",} the next round finds a brace where
      // a key's quote is needed, and the text is refused.
      for (;;) {
        SecretBytes key;
        SecretBytes value;
        skip_space();
        if (!string(key)) return std::nullopt;
        skip_space();
        if (!take(':')) return std::nullopt;
        skip_space();
        if (!string(value)) return std::nullopt;
        entries.insert_or_assign(std::string(text_of(key)), SecretString(std::move(value)));
        skip_space();
        if (take('}')) break;
        if (!take(',')) return std::nullopt;
      }
    }
    skip_space();
    // Anything but white space after the closing brace refuses the whole text.
    if (pos_ != text_.size()) return std::nullopt;
    return entries;
  }

 private:
  static std::string_view text_of(const SecretBytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  }

  void skip_space() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r')) {
      ++pos_;
    }
  }

  bool take(std::uint8_t c) {
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  std::optional<char32_t> hex4() {
    // The subtraction cannot wrap, because pos_ does not pass the end of the text.
    if (text_.size() - pos_ < 4) return std::nullopt;
    char32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const std::uint8_t c = text_[pos_++];
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) return std::nullopt;
      // Each digit shifts the earlier ones up by four bits: 00e9 gives 0, 0, 14 and then 14 * 16 +
      // 9 = 233, which is U+00E9.
      value = value * 16 + static_cast<char32_t>(digit);
    }
    return value;
  }

  // The code point of a Unicode escape, a surrogate pair taken together.
  std::optional<char32_t> unicode_escape() {
    const auto first = hex4();
    // A low surrogate cannot come first, and below a high one must be followed at once by an
    // escaped low one. Half a pair has no valid UTF-8 form.
    if (!first || (*first >= 0xDC00 && *first <= 0xDFFF)) return std::nullopt;
    if (*first < 0xD800 || *first > 0xDBFF) return first;
    if (!take('\\') || !take('u')) return std::nullopt;
    const auto second = hex4();
    if (!second || *second < 0xDC00 || *second > 0xDFFF) return std::nullopt;
    // For D83D DE00 the high half gives 0x3D << 10 = 0xF400 and the low half 0x200, so the sum is
    // 0x1F600.
    return 0x10000 + ((*first - 0xD800) << 10) + (*second - 0xDC00);
  }

  // Appends the decoded bytes to out, which the caller passes in empty, and leaves pos_ after the
  // closing quote.
  bool string(SecretBytes& out) {
    if (!take('"')) return false;
    while (pos_ < text_.size()) {
      std::uint8_t c = text_[pos_++];
      // Checked on the finished string, since a multi-byte character arrives one byte at a time.
      if (c == '"') return is_valid_utf8(text_of(out));
      if (c < 0x20) return false;
      if (c == '\\') {
        if (pos_ >= text_.size()) return false;
        switch (text_[pos_++]) {
          case '"': c = '"'; break;
          case '\\': c = '\\'; break;
          case '/': c = '/'; break;
          case 'b': c = '\b'; break;
          case 'f': c = '\f'; break;
          case 'n': c = '\n'; break;
          case 'r': c = '\r'; break;
          case 't': c = '\t'; break;
          case 'u': {
            const auto code_point = unicode_escape();
            if (!code_point) return false;
            std::string encoded = encode_utf8(std::u32string_view(&*code_point, 1));
            out.append(as_bytes(encoded));
            secure_zero(encoded.data(), encoded.size());
            // Skips the append below, where c would still be the backslash.
            continue;
          }
          default: return false;
        }
      }
      out.append(std::span(&c, 1));
    }
    // The text ended before the closing quote.
    return false;
  }

  std::span<const std::uint8_t> text_;
  std::size_t pos_ = 0;
};

SessionEntries parse_session_store(std::span<const std::uint8_t> text) {
  auto entries = StoreParser(text).parse();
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
    // The writer throws on text that is not valid UTF-8, which ends here as an error result.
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
  // Remains the answer when the text is over the limit; the wipe below runs in either case.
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
