#include "connection_json.h"

#include <algorithm>

#include "unicode_text.h"

namespace cva {
namespace {

constexpr std::uint64_t kIntegerCap = 1ull << 32;

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> text) : text_(text) {}

  bool at_end() const { return pos_ == text_.size(); }

  void skip_white_space() {
    while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++pos_;
  }

  bool consume(char c) {
    if (at_end() || peek() != c) return false;
    ++pos_;
    return true;
  }

  bool next_is(char c) const { return !at_end() && peek() == c; }
  bool next_is_digit() const { return !at_end() && peek() >= '0' && peek() <= '9'; }

  // A JSON string after its opening quote, decoded to UTF-8.
  std::optional<SecretString> string() {
    SecretString out;
    while (!at_end()) {
      const char c = peek();
      ++pos_;
      if (c == '"') {
        if (!is_valid_utf8(out.view())) return std::nullopt;
        return out;
      }
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c != '\\') {
        out.append(std::string_view(&c, 1));
        continue;
      }
      if (at_end()) return std::nullopt;
      const char escape = peek();
      ++pos_;
      switch (escape) {
        case '"':
        case '\\':
        case '/':
          out.append(std::string_view(&escape, 1));
          break;
        case 'b':
          out.append("\b");
          break;
        case 'f':
          out.append("\f");
          break;
        case 'n':
          out.append("\n");
          break;
        case 'r':
          out.append("\r");
          break;
        case 't':
          out.append("\t");
          break;
        case 'u':
          if (!unicode_escape(out)) return std::nullopt;
          break;
        default:
          return std::nullopt;
      }
    }
    return std::nullopt;
  }

  // A JSON number; nothing unless it is a non-negative integer without fraction or exponent.
  std::optional<std::uint64_t> non_negative_integer() {
    if (!next_is_digit()) return std::nullopt;  // a "-" included
    std::uint64_t value = 0;
    if (consume('0')) {
      if (next_is_digit()) return std::nullopt;  // "01" is not JSON
    } else {
      while (next_is_digit()) {
        value = std::min(value * 10 + static_cast<std::uint64_t>(peek() - '0'), kIntegerCap);
        ++pos_;
      }
    }
    if (next_is('.') || next_is('e') || next_is('E')) return std::nullopt;
    return value;
  }

 private:
  char peek() const { return static_cast<char>(text_[pos_]); }

  std::optional<std::uint32_t> hex4() {
    if (text_.size() - pos_ < 4) return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = peek();
      ++pos_;
      std::uint32_t digit = 0;
      if (c >= '0' && c <= '9') {
        digit = static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return std::nullopt;
      }
      value = value * 16 + digit;
    }
    return value;
  }

  // "\u" and four hex digits, with its low half when it is a high surrogate; a lone surrogate is refused.
  bool unicode_escape(SecretString& out) {
    auto unit = hex4();
    if (!unit) return false;
    std::uint32_t code_point = *unit;
    if (*unit >= 0xDC00 && *unit <= 0xDFFF) return false;
    if (*unit >= 0xD800 && *unit <= 0xDBFF) {
      if (!consume('\\') || !consume('u')) return false;
      auto low = hex4();
      if (!low || *low < 0xDC00 || *low > 0xDFFF) return false;
      code_point = 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00);
    }
    char bytes[4];
    std::size_t length = 0;
    if (code_point < 0x80) {
      bytes[length++] = static_cast<char>(code_point);
    } else if (code_point < 0x800) {
      bytes[length++] = static_cast<char>(0xC0 | (code_point >> 6));
      bytes[length++] = static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
      bytes[length++] = static_cast<char>(0xE0 | (code_point >> 12));
      bytes[length++] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
      bytes[length++] = static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
      bytes[length++] = static_cast<char>(0xF0 | (code_point >> 18));
      bytes[length++] = static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
      bytes[length++] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
      bytes[length++] = static_cast<char>(0x80 | (code_point & 0x3F));
    }
    out.append(std::string_view(bytes, length));
    secure_zero(bytes, sizeof bytes);
    return true;
  }

  std::span<const std::uint8_t> text_;
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<FlatJsonObject> FlatJsonObject::parse(std::span<const std::uint8_t> text) {
  Reader reader(text);
  FlatJsonObject object;
  reader.skip_white_space();
  if (!reader.consume('{')) return std::nullopt;
  reader.skip_white_space();
  if (!reader.consume('}')) {
    do {
      reader.skip_white_space();
      if (!reader.consume('"')) return std::nullopt;
      auto name = reader.string();
      if (!name || object.find(name->view())) return std::nullopt;
      reader.skip_white_space();
      if (!reader.consume(':')) return std::nullopt;
      reader.skip_white_space();
      Member member{std::string(name->view()), std::uint64_t{0}};
      if (reader.consume('"')) {
        auto value = reader.string();
        if (!value) return std::nullopt;
        member.value = std::move(*value);
      } else {
        auto value = reader.non_negative_integer();
        if (!value) return std::nullopt;
        member.value = *value;
      }
      object.members_.push_back(std::move(member));
      reader.skip_white_space();
    } while (reader.consume(','));
    if (!reader.consume('}')) return std::nullopt;
  }
  reader.skip_white_space();
  if (!reader.at_end()) return std::nullopt;
  return object;
}

bool FlatJsonObject::has_exactly(std::initializer_list<std::string_view> names) const {
  if (names.size() != members_.size()) return false;
  return std::all_of(names.begin(), names.end(),
                     [this](std::string_view name) { return find(name) != nullptr; });
}

const std::uint64_t* FlatJsonObject::integer(std::string_view name) const {
  const Member* member = find(name);
  return member ? std::get_if<std::uint64_t>(&member->value) : nullptr;
}

const SecretString* FlatJsonObject::string(std::string_view name) const {
  const Member* member = find(name);
  return member ? std::get_if<SecretString>(&member->value) : nullptr;
}

const FlatJsonObject::Member* FlatJsonObject::find(std::string_view name) const {
  for (const auto& member : members_) {
    if (member.name == name) return &member;
  }
  return nullptr;
}

}  // namespace cva
