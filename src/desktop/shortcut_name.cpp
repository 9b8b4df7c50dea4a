/*
 * Decides whether a display name may become part of a launcher's file name. The text is decoded
 * first, so that length and character rules count code points, not bytes; every failed rule gives
 * the same error.
 */
#include "desktop/shortcut_name.h"

#include <algorithm>
#include <string>

#include "core/unicode_text.h"

namespace cva {
namespace {

constexpr std::size_t kMinNameChars = 2;
constexpr std::size_t kMaxNameChars = 30;

bool is_ascii_letter_or_digit(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
}

bool is_letter_or_digit(char32_t c) { return is_ascii_letter_or_digit(c) || is_alphabetic(c); }

// The two script blocks are allowed whole, because they hold combining signs that are not
// Alphabetic. "/" is not in the list, so a name cannot add a path level.
bool is_allowed(char32_t c) {
  return is_letter_or_digit(c) || (c >= 0x0900 && c <= 0x097F) || (c >= 0x0C00 && c <= 0x0C7F) ||
         std::u32string_view(U" .-&'()").find(c) != std::u32string_view::npos;
}

}  // namespace

Result<void> validate_shortcut_name(std::string_view name) {
  if (!is_valid_utf8(name)) return AppError::not_allowed();
  const std::u32string chars = decode_utf8_lossy(name);
  if (chars.size() < kMinNameChars || chars.size() > kMaxNameChars) return AppError::not_allowed();
  if (!std::all_of(chars.begin(), chars.end(), is_allowed)) return AppError::not_allowed();
  if (!std::any_of(chars.begin(), chars.end(), is_letter_or_digit)) return AppError::not_allowed();
  std::u32string trimmed = chars;
  trim_white_space(trimmed);
  if (trimmed != chars || chars.front() == U'.') return AppError::not_allowed();
  // Without a "." the whole name is tested.
  if (is_reserved_device_name(chars.substr(0, chars.find(U'.')), U'1')) return AppError::not_allowed();
  return {};
}

}  // namespace cva
