/*
 * Connects WebKit's automation signals to the window through two hooks, one that supplies the view
 * and one that closes the window. The constructor allows automation and waits for a session; the
 * session's start then names the application and connects the request for a view.
 */
#include "shell/automation.h"

#if CVA_TEST_BUILD

#include "config/app_config.h"

namespace cva {

Automation::Automation(WebKitWebContext* context, Hooks hooks) : hooks_(std::move(hooks)) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  // The handlers receive this as a bare pointer, so the object must stay at its address while
  // connected.
  started_ = SignalConnection(context, "automation-started", &Automation::on_started, this);
}

void Automation::watch_view(WebKitWebView* view) {
  view_close_ = SignalConnection(view, "close", &Automation::on_view_close, this);
}

void Automation::on_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  auto* automation = static_cast<Automation*>(self);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, kProductName);
  unsigned major = 0, minor = 0, micro = 0;
  // Parts that are not parsed stay 0, so "2.1" would give 2, 1, 0.
  std::sscanf(kAppVersion, "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, static_cast<guint64>(major), static_cast<guint64>(minor),
                                      static_cast<guint64>(micro));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // Connected only here because the signal belongs to the session.
  automation->create_web_view_ =
      SignalConnection(session, "create-web-view", &Automation::on_create_web_view, automation);
}

WebKitWebView* Automation::on_create_web_view(WebKitAutomationSession*, gpointer self) {
  return static_cast<Automation*>(self)->hooks_.view();
}

void Automation::on_view_close(WebKitWebView*, gpointer self) {
  static_cast<Automation*>(self)->hooks_.close_window();
}

}  // namespace cva

#endif
