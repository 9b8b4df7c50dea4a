#pragma once

#include <string>

#include "commands/commands.h"

namespace cva {

inline constexpr std::uint32_t kWindowIconEdge = 256;

struct SetWindowIconArgs {
  std::string png_b64;
  static SetWindowIconArgs read(ArgReader& args) { return {args.string("pngB64")}; }
};

// The branding image as the icon of the window "main": "NOT_ALLOWED" for a text or image outside the limits,
// "INTERNAL" when there is no such window or it refuses the icon. A failure keeps the current icon.
Result<void> set_window_icon(CommandContext& ctx, const SetWindowIconArgs& args);

}  // namespace cva
