#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace cva {

// The Unicode scalar value that starts at `offset` in UTF-8 text, advancing `offset` past it; nothing for an
// ill-formed sequence (over-long forms, surrogates and values above U+10FFFF included), leaving `offset`
// alone.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& offset);

// Whether the whole text is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// The Unicode White_Space property.
bool is_white_space(char32_t c);

// C0 and C1 control characters (U+0000–U+001F, U+007F–U+009F).
bool is_control_char(char32_t c);

// Removes leading and trailing white space.
void trim_white_space(std::u32string& text);

// The Unicode Alphabetic property.
bool is_alphabetic(char32_t c);

// Names that Windows keeps for devices (CON, PRN, AUX, NUL, and COM or LPT with one digit from
// `first_port_digit` to 9; any ASCII case, white space around them ignored), refused everywhere so that a name
// means the same on every desktop. Saved files also avoid port 0, which some Windows versions reserve.
bool is_reserved_device_name(std::u32string stem, char32_t first_port_digit);

// UTF-8 text as Unicode scalar values; each byte of an invalid sequence becomes U+FFFD.
std::u32string decode_utf8_lossy(std::string_view text);
std::string encode_utf8(std::u32string_view text);

// A path as text for the page: its bytes as UTF-8, with U+FFFD where they are not valid UTF-8.
std::string path_text(const std::filesystem::path& path);

}  // namespace cva
