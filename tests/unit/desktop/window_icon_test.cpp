/*
 * Runs the set_window_icon command against a window that records the icons it is handed, so the
 * tests can check an icon's size and not only the reply. The fake is put into the harness's
 * context before the first call; its accepts flag and a cleared context pointer stand for a window
 * that refuses and one that is missing.
 */
#include "desktop/window_icon.h"

#include <gtest/gtest.h>

#include "desktop/icon_file.h"
#include "support/command_harness.h"

namespace cva {
namespace {

class RecordingWindow final : public WindowControl {
 public:
  bool set_main_window_icon(const WindowIcon& icon) override {
    // Recorded before the answer is given, so a refused icon is counted too; the check for an
    // empty list has to run before accepts is turned off.
    icons.push_back(icon);
    return accepts;
  }
  std::vector<WindowIcon> icons;
  bool accepts = true;
};

std::string png_b64(std::uint32_t w, std::uint32_t h) {
  // Four bytes per pixel; the width is widened to size_t first so that the product is not computed
  // in 32 bits.
  return encode_base64url(*encode_png({w, h, Bytes(std::size_t{w} * h * 4, 255)}));
}

TEST(SetWindowIcon, TheBrandingBecomesASquareIconOfAtMost256) {
  test::CommandHarness harness;
  auto window = std::make_shared<RecordingWindow>();
  harness.ctx.window = window;
  ASSERT_EQ(test::failure_code(harness.call_and_wait("set_window_icon", {{"pngB64", png_b64(1024, 512)}})), "");
  ASSERT_EQ(test::failure_code(harness.call_and_wait("set_window_icon", {{"pngB64", png_b64(40, 20)}})), "");
  ASSERT_EQ(window->icons.size(), 2u);
  EXPECT_EQ(window->icons[0].width, 256);
  EXPECT_EQ(window->icons[0].height, 256);
  EXPECT_EQ(window->icons[0].rgba.size(), 256u * 256 * 4);
  EXPECT_EQ(window->icons[1].width, 40);
  EXPECT_EQ(window->icons[1].height, 40);
}

TEST(SetWindowIcon, RefusalsKeepTheIconAndAMissingOrRefusingWindowIsInternal) {
  test::CommandHarness harness;
  auto window = std::make_shared<RecordingWindow>();
  harness.ctx.window = window;
  EXPECT_EQ(test::failure_code(harness.call_and_wait("set_window_icon", {{"pngB64", png_b64(4, 4) + "="}})),
            "NOT_ALLOWED");
  EXPECT_EQ(test::failure_code(harness.call_and_wait("set_window_icon", {{"pngB64", "R0lGODlhAQABAAAAACw"}})),
            "NOT_ALLOWED");
  EXPECT_TRUE(window->icons.empty());
  window->accepts = false;
  EXPECT_EQ(test::failure_code(harness.call_and_wait("set_window_icon", {{"pngB64", png_b64(4, 4)}})), "INTERNAL");
  harness.ctx.window.reset();
  EXPECT_EQ(test::failure_code(harness.call_and_wait("set_window_icon", {{"pngB64", png_b64(4, 4)}})), "INTERNAL");
}

}  // namespace
}  // namespace cva
