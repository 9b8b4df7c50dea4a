/*
 * Makes handles from random bytes and checks the form of handles that arrive as text; whether a
 * handle is known is decided in find_by_handle.
 */
#include "core/handle_id.h"

#include <array>
#include <cstdint>

#include "core/util.h"

namespace cva {
namespace {

constexpr std::size_t kHandleBytes = 16;

bool is_lower_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

}  // namespace

HandleId HandleId::make() {
  std::array<std::uint8_t, kHandleBytes> random{};
  random_bytes(random);
  return HandleId(hex_lower(random));
}

Result<HandleId> HandleId::parse(std::string_view text) {
  // 16 bytes give 32 digits. Uppercase is refused below, so an id has a single spelling and plain
  // text comparison suffices.
  if (text.size() != kHandleBytes * 2) return AppError::not_allowed();
  for (char c : text) {
    if (!is_lower_hex(c)) return AppError::not_allowed();
  }
  return HandleId(std::string(text));
}

}  // namespace cva
