# Turns a file into a C++ source that defines `std::span<const std::uint8_t> <FUNCTION>()` over its bytes, so the
# program carries the file and never reads it at run time. Re-run when the file changes.
function(cva_embed_file)
  cmake_parse_arguments(ARG "" "TARGET;INPUT;FUNCTION" "" ${ARGN})
  file(READ "${ARG_INPUT}" content HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${content}")
  set(output "${CMAKE_CURRENT_BINARY_DIR}/generated/embedded/${ARG_FUNCTION}.cpp")
  file(CONFIGURE OUTPUT "${output}" CONTENT
"// Generated from ${ARG_INPUT}.
#include <cstdint>
#include <span>

namespace cva {
namespace {
constexpr std::uint8_t kBytes[] = {${bytes}};
}
std::span<const std::uint8_t> ${ARG_FUNCTION}() { return kBytes; }
}  // namespace cva
")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ARG_INPUT}")
  target_sources(${ARG_TARGET} PRIVATE "${output}")
endfunction()
