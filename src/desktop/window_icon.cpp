#include "desktop/window_icon.h"

#include "desktop/branding_image.h"

namespace cva {

Result<void> set_window_icon(CommandContext& ctx, const SetWindowIconArgs& args) {
  auto png = decode_branding_base64(args.png_b64);
  if (!png) return png.error();
  auto image = decode_branding_png(*png);
  if (!image) return image.error();
  BrandingImage square = square_and_limit_image(*image, kWindowIconEdge);
  if (!ctx.window) return AppError::internal();
  const WindowIcon icon{static_cast<int>(square.width), static_cast<int>(square.height), std::move(square.rgba)};
  if (!ctx.window->set_main_window_icon(icon)) return AppError::internal();
  return {};
}

}  // namespace cva
