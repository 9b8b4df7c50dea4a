/*
 * Reads JSON with a cursor, `pos_`, that moves forward through `text_`, and decodes strings
 * straight into wiped memory. Methods report malformed input as nullopt or false and may leave the
 * cursor in the middle of it, so a caller should give up on the text rather than retry. Skipped
 * values go through the same string and number rules as wanted ones.
 */
#include "core/secret_json_reader.h"

#include <algorithm>
#include <string>

#include "core/unicode_text.h"

namespace cva {

void SecretJsonReader::skip_white_space() {
  while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++pos_;
}

bool SecretJsonReader::consume(char c) {
  if (!next_is(c)) return false;
  ++pos_;
  return true;
}

// A mismatch leaves the cursor in place, which lets skip_value try one word after another. What
// follows the word is not checked: "truex" matches and leaves the "x" for the caller.
bool SecretJsonReader::consume_word(std::string_view word) {
  if (text_.size() - pos_ < word.size()) return false;
  if (std::string_view(reinterpret_cast<const char*>(text_.data()) + pos_, word.size()) != word) return false;
  pos_ += word.size();
  return true;
}

// Starts just after the opening quote, which the caller has consumed, and ends just after the
// closing one.
std::optional<SecretString> SecretJsonReader::string() {
  SecretString out;
  while (!at_end()) {
    const char c = peek();
    ++pos_;
    if (c == '"') {
      // Checked once over the decoded text, when the string is complete.
      if (!is_valid_utf8(out.view())) return std::nullopt;
      return out;
    }
    // JSON requires control characters inside a string to be escaped.
    if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
    if (c != '\\') {
      // A run of plain characters is appended at once: long values (a file as base64url) are mostly that.
      const std::size_t start = pos_ - 1;
      while (!at_end() && peek() != '"' && peek() != '\\' && static_cast<unsigned char>(peek()) >= 0x20) ++pos_;
      out.append(std::string_view(reinterpret_cast<const char*>(text_.data()) + start, pos_ - start));
      continue;
    }
    if (at_end()) return std::nullopt;
    const char escape = peek();
    ++pos_;
    switch (escape) {
      case '"':
      case '\\':
      case '/': out.append(std::string_view(&escape, 1)); break;
      case 'b': out.append("\b"); break;
      case 'f': out.append("\f"); break;
      case 'n': out.append("\n"); break;
      case 'r': out.append("\r"); break;
      case 't': out.append("\t"); break;
      case 'u':
        if (!unicode_escape(out)) return std::nullopt;
        break;
      default: return std::nullopt;
    }
  }
  return std::nullopt;
}

// Numbers above `cap` come back as `cap`, so the caller cannot tell them from `cap` itself.
std::optional<std::uint64_t> SecretJsonReader::non_negative_integer(std::uint64_t cap) {
  if (!next_is_digit()) return std::nullopt;  // a "-" included
  std::uint64_t value = 0;
  if (consume('0')) {
    if (next_is_digit()) return std::nullopt;  // "01" is not JSON
  } else {
    while (next_is_digit()) {
      // With cap 100, "12345" gives 1, 12, 100, 100, 100. Clamping at each digit keeps long input
      // from wrapping, provided cap * 10 + 9 fits in 64 bits.
      value = std::min(value * 10 + static_cast<std::uint64_t>(peek() - '0'), cap);
      ++pos_;
    }
  }
  // "1.0" and "1e3" are refused even though their values are whole.
  if (next_is('.') || next_is('e') || next_is('E')) return std::nullopt;
  return value;
}

void SecretJsonReader::skip_digits() {
  while (next_is_digit()) ++pos_;
}

// -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
bool SecretJsonReader::skip_number() {
  consume('-');
  if (!next_is_digit()) return false;
  // After a leading zero no more digits are taken: "01" succeeds as "0" and leaves the "1" for the
  // caller to reject.
  if (!consume('0')) skip_digits();
  if (consume('.')) {
    if (!next_is_digit()) return false;
    skip_digits();
  }
  if (consume('e') || consume('E')) {
    if (!consume('+')) consume('-');
    if (!next_is_digit()) return false;
    skip_digits();
  }
  return true;
}

// The caller skips white space first. Each container spends one level, which bounds the recursion:
// "[[1]]" needs a max_depth of 3, while "[]" passes with 1.
bool SecretJsonReader::skip_value(int max_depth) {
  if (max_depth <= 0) return false;
  if (consume('"')) return string().has_value();
  // The brace is only looked at here, not consumed. The callback drops the key and skips its
  // value.
  if (next_is('{')) return object([&](SecretString) { return skip_value(max_depth - 1); });
  if (consume('[')) {
    skip_white_space();
    if (consume(']')) return true;
    do {
      skip_white_space();
      // A value must follow each comma, so "[1,]" fails here.
      if (!skip_value(max_depth - 1)) return false;
      skip_white_space();
    } while (consume(','));
    return consume(']');
  }
  if (consume_word("true") || consume_word("false") || consume_word("null")) return true;
  return skip_number();
}

std::optional<std::string_view> SecretJsonReader::number() {
  const std::size_t start = pos_;
  if (!skip_number()) return std::nullopt;
  // A view of the number as written, not a copy; it is valid only as long as the bytes behind
  // `text_`.
  return std::string_view(reinterpret_cast<const char*>(text_.data()) + start, pos_ - start);
}

std::optional<char32_t> SecretJsonReader::hex4() {
  // This one length check keeps the four peeks below in range.
  if (text_.size() - pos_ < 4) return std::nullopt;
  char32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const char c = peek();
    ++pos_;
    char32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<char32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<char32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<char32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    // "00e9" gives 0, 0, 14, 233.
    value = value * 16 + digit;
  }
  return value;
}

// "\u" and four hex digits, with its low half when it is a high surrogate; a lone surrogate is refused.
bool SecretJsonReader::unicode_escape(SecretString& out) {
  const auto unit = hex4();
  // A low half is valid only after a high one, so it is refused as the first unit.
  if (!unit || (*unit >= 0xDC00 && *unit <= 0xDFFF)) return false;
  char32_t code_point = *unit;
  if (*unit >= 0xD800 && *unit <= 0xDBFF) {
    if (!consume('\\') || !consume('u')) return false;
    const auto low = hex4();
    if (!low || *low < 0xDC00 || *low > 0xDFFF) return false;
    // Each half carries 10 bits. D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    code_point = 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00);
  }
  std::string encoded = encode_utf8(std::u32string_view(&code_point, 1));
  out.append(encoded);
  // `encoded` is an ordinary string that does not wipe itself, so its piece of the secret is
  // zeroed by hand.
  secure_zero(encoded.data(), encoded.size());
  return true;
}

}  // namespace cva
