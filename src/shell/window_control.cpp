#include "shell/window_control.h"

#include "config/permissions.h"

namespace cva {
namespace {

class ShellWindowControl final : public WindowControl {
 public:
  explicit ShellWindowControl(Shell& shell) : shell_(shell) {}

  bool set_main_window_icon(const WindowIcon& icon) override {
    return ask_main<bool>(shell_.main_thread(), [this, &icon] {
      WebViewWindow* window = shell_.window(kMainWindowLabel);
      return window != nullptr && window->set_icon(icon);
    });
  }

 private:
  Shell& shell_;
};

}  // namespace

std::shared_ptr<WindowControl> shell_window_control(Shell& shell) {
  return std::make_shared<ShellWindowControl>(shell);
}

}  // namespace cva
