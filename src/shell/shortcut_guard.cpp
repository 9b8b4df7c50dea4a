/*
 * Adds the shortcut guard script to the window's content manager once the window exists but before
 * its page loads, so that the first document and its nested frames get it too.
 */
#include "shell/shortcut_guard.h"

#include "shell/main_window.h"
#include "shell/page_scripts.h"

namespace cva {
namespace {

class ShortcutGuard final : public ShellPlugin {
 public:
  void window_created(MainWindow& window) override {
    add_document_start_script(webkit_web_view_get_user_content_manager(window.web_view()),
                              shortcut_guard_script(), ScriptFrames::All);
  }
};

}  // namespace

std::shared_ptr<ShellPlugin> shortcut_guard_plugin() {
  return std::make_shared<ShortcutGuard>();
}

}  // namespace cva
