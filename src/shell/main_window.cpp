/*
 * Builds the GTK window around its web view and ties their signals to static handlers that receive
 * the MainWindow as user data. Closing has two stages: on_delete runs the closing hook while the
 * window still exists, then the destroy signal clears window_ and runs the closed hook. Navigation
 * passes through on_decide_policy, which keeps the view on the page's own addresses. The setters
 * act on the live widgets, so they belong on the GTK thread.
 */
#include "shell/main_window.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace cva {
namespace {

// Scales channels from 0..255 to GDK's 0..1, so 51 becomes 0.2 and 255 becomes 1.0.
GdkRGBA to_gdk(Rgba color) {
  return {color.red / 255.0, color.green / 255.0, color.blue / 255.0, color.alpha / 255.0};
}

// Expects tightly packed RGBA rows: an icon 32 pixels wide has a row stride of 128 bytes.
// g_bytes_new copies the pixels and the pixbuf holds its own reference to that copy, so the
// caller's icon needn't outlive the call.
void apply_icon(GtkWindow* window, const WindowIcon& icon) {
  auto* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  auto pixbuf = GObjectRef<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4));
  g_bytes_unref(bytes);
  gtk_window_set_icon(window, pixbuf.get());
}

}  // namespace

// The view is made with g_object_new because its context, content manager and automation flag can
// be set only at construction.
MainWindow::MainWindow(const WindowSettings& settings, WebKitWebContext* context,
                       WebKitUserContentManager* scripts, bool controlled_by_automation,
                       const std::optional<WindowIcon>& icon, Hooks hooks)
    : label_(settings.label),
      window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)),
      view_(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                         scripts, "is-controlled-by-automation", controlled_by_automation,
                                         nullptr))),
      hooks_(std::move(hooks)),
      background_(window_) {
  // The window owns the view from here; both go with gtk_widget_destroy.
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_window_set_title(gtk_window(), std::string(settings.title).c_str());
  gtk_window_set_default_size(gtk_window(), settings.width, settings.height);
  // On the view, so the minimum is the inner size and the user cannot make the page smaller.
  gtk_widget_set_size_request(GTK_WIDGET(view_), settings.min_width, settings.min_height);
  if (settings.centered) gtk_window_set_position(gtk_window(), GTK_WIN_POS_CENTER);
  if (icon) apply_icon(gtk_window(), *icon);

  WebKitSettings* view_settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(view_settings, FALSE);
  webkit_settings_set_enable_javascript(view_settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(view_settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(view_settings, FALSE);

  connections_.emplace_back(window_, "delete-event", &MainWindow::on_delete, this);
  connections_.emplace_back(window_, "destroy", &MainWindow::on_destroy, this);
  connections_.emplace_back(view_, "context-menu", &MainWindow::on_context_menu, this);
  connections_.emplace_back(view_, "decide-policy", &MainWindow::on_decide_policy, this);
  connections_.emplace_back(view_, "create", &MainWindow::on_create, this);
  theme_watch_ = std::make_unique<ThemeWatch>(window_, [this](Theme theme) {
    if (hooks_.theme_changed) hooks_.theme_changed(*this, theme);
  });
}

// The signal handlers and the theme watch go first, so destroying the widget doesn't call back
// into a half-destroyed object. window_ is already null if the window was closed earlier.
MainWindow::~MainWindow() {
  connections_.clear();
  theme_watch_.reset();
  if (window_) gtk_widget_destroy(window_);
}

void MainWindow::close() {
  // gtk_widget_destroy emits no delete-event, so the handler is called directly to run the closing
  // hook while the window still has its size and place.
  if (on_delete(window_, nullptr, this)) return;
  gtk_widget_destroy(window_);
}

void MainWindow::load_page(std::string_view page) {
  const std::string uri = std::string(kPageOrigin) + "/" + std::string(page);
  webkit_web_view_load_uri(view_, uri.c_str());
}

bool MainWindow::set_title(const std::string& title) {
  gtk_window_set_title(gtk_window(), title.c_str());
  return true;
}

bool MainWindow::unminimize() {
  gtk_window_deiconify(gtk_window());
  return true;
}

bool MainWindow::show() {
  gtk_widget_show_all(window_);
  return true;
}

bool MainWindow::set_focus() {
  // A start-up id carries the launch's time; without one the X server's current time stands for the second
  // start, which the user just made. A present without any time is what window managers refuse.
  if (!activation_token_.empty()) gtk_window_set_startup_id(gtk_window(), activation_token_.c_str());
  // A token serves one activation; a later set_focus must not present the window with a used one.
  activation_token_.clear();
  guint32 time = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
  GdkWindow* gdk_window = gtk_widget_get_window(window_);
  // An unrealized window has no GdkWindow, and on Wayland it isn't an X11 one; the time then stays
  // GDK_CURRENT_TIME.
  if (gdk_window && GDK_IS_X11_WINDOW(gdk_window)) time = gdk_x11_get_server_time(gdk_window);
#endif
  gtk_window_present_with_time(gtk_window(), time);
  return true;
}

std::optional<Theme> MainWindow::theme() const {
  return gtk_theme(window_);
}

bool MainWindow::set_background_color(Rgba color) {
  return background_.set(color);
}

bool MainWindow::set_view_background_color(Rgba color) {
  const GdkRGBA gdk = to_gdk(color);
  webkit_web_view_set_background_color(view_, &gdk);
  return true;
}

bool MainWindow::set_icon(const WindowIcon& icon) {
  // The pixbuf reads width * height * 4 bytes, so a shorter buffer would be read past its end: 32
  // by 32 needs exactly 4096. The casts come before the multiplication so that large sizes don't
  // overflow int, and the sign test comes before the casts.
  if (icon.width <= 0 || icon.height <= 0 ||
      icon.rgba.size() != static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4) {
    return false;
  }
  apply_icon(gtk_window(), icon);
  return true;
}

gboolean MainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  // The flag makes the closing hook run once, even if another delete-event or a close() from
  // inside the hook arrives.
  if (!window->closing_) {
    window->closing_ = true;
    if (window->hooks_.closing) window->hooks_.closing(*window);
  }
  // FALSE lets GTK go on to its default, which destroys the window.
  return FALSE;
}

void MainWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  // GTK is already tearing the widget down; the null keeps the destructor from destroying it
  // again.
  window->window_ = nullptr;
  if (window->hooks_.closed) window->hooks_.closed();
}

gboolean MainWindow::on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                     gpointer) {
  return TRUE;  // handled: no menu
}

// Returning FALSE leaves the decision to WebKit, TRUE says it was made here. Responses are left to
// WebKit, requests for a new window are ignored, and a navigation goes on only if its address is
// known and belongs to the page.
gboolean MainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  auto* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri && is_page_address(uri)) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

// Returning null tells WebKit that no new view is made, so a script's window.open opens nothing.
GtkWidget* MainWindow::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;
}

}  // namespace cva
