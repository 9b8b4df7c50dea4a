#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "config/app_config.h"
#include "os/glib_handles.h"
#include "shell/shell.h"
#include "shell/window_theme.h"

namespace cva {

// The window "main": a GtkWindow holding the one WebKitWebView, kept on the page's own addresses.
class MainWindow final : public WebViewWindow {
 public:
  struct Hooks {
    std::function<void(MainWindow&)> closing;  // before the window goes; it still has its size and place
    std::function<void()> closed;
    std::function<void(MainWindow&, Theme)> theme_changed;
  };

  MainWindow(const WindowSettings& settings, WebKitWebContext* context, WebKitUserContentManager* scripts,
             bool controlled_by_automation, const std::optional<WindowIcon>& icon, Hooks hooks);
  ~MainWindow() override;

  GtkWindow* gtk_window() const { return GTK_WINDOW(window_); }
  WebKitWebView* web_view() const { return view_; }
  // Closes as the user would: the closing hook runs, then the window goes.
  void close();
  void load_page(std::string_view page);
  bool set_title(const std::string& title);
  std::optional<Rgba> window_background() const { return background_.current(); }
  // The token a second start was launched with; the next `set_focus` presents the window with it, so the
  // desktop lets the window take the focus.
  void expect_activation(std::string token) { activation_token_ = std::move(token); }

  std::string_view label() const override { return label_; }
  bool unminimize() override;
  bool show() override;
  bool set_focus() override;
  std::optional<Theme> theme() const override;
  bool set_background_color(Rgba color) override;
  bool set_view_background_color(Rgba color) override;
  bool set_icon(const WindowIcon& icon) override;

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                  gpointer);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);

  std::string label_;
  GtkWidget* window_;
  WebKitWebView* view_;
  Hooks hooks_;
  WindowBackground background_;
  std::unique_ptr<ThemeWatch> theme_watch_;
  bool closing_ = false;
  std::string activation_token_;
  std::vector<SignalConnection> connections_;
};

}  // namespace cva
