#include "unicode_text.h"

namespace cva {
namespace {

constexpr char32_t kReplacement = U'\uFFFD';

// Length of the sequence that `lead` starts, with the range its second byte must fall in; 0 for a byte that
// starts none. The ranges refuse over-long forms, surrogates and values above U+10FFFF.
struct Lead {
  std::size_t length;
  unsigned char second_min;
  unsigned char second_max;
};

Lead lead_of(unsigned char b) {
  if (b < 0x80) return {1, 0, 0};
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

std::u32string decode_utf8_lossy(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    const Lead lead = lead_of(b);
    if (lead.length == 1) {
      out.push_back(b);
      ++i;
      continue;
    }
    bool valid = lead.length != 0 && i + lead.length <= text.size();
    for (std::size_t k = 1; valid && k < lead.length; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      valid = k == 1 ? (c >= lead.second_min && c <= lead.second_max) : (c >= 0x80 && c <= 0xBF);
    }
    if (!valid) {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    char32_t value = b & (0xFF >> (lead.length + 1));
    for (std::size_t k = 1; k < lead.length; ++k) value = (value << 6) | (text[i + k] & 0x3F);
    out.push_back(value);
    i += lead.length;
  }
  return out;
}

std::string encode_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::string path_text(const std::filesystem::path& path) {
  return encode_utf8(decode_utf8_lossy(path.native()));
}

}  // namespace cva
