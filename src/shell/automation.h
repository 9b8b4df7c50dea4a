#pragma once

#if CVA_TEST_BUILD

#include <webkit2/webkit2.h>

#include <functional>

#include "os/glib_handles.h"

namespace cva {

inline constexpr char kAutomationFlag[] = "--automation";

// Lets WebKit's WebDriver drive the real window: test builds only, and only when started with --automation.
// A session gets the window's own view; the driver's close request closes the window as the user would.
class Automation {
 public:
  struct Hooks {
    std::function<WebKitWebView*()> view;
    std::function<void()> close_window;
  };
  Automation(WebKitWebContext* context, Hooks hooks);
  // Call once the view exists.
  void watch_view(WebKitWebView* view);

 private:
  static void on_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer self);
  static void on_view_close(WebKitWebView*, gpointer self);

  Hooks hooks_;
  SignalConnection started_;
  SignalConnection create_web_view_;
  SignalConnection view_close_;
};

}  // namespace cva

#endif
