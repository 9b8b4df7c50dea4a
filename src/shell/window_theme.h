#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

#include "os/glib_handles.h"
#include "startup/theme.h"

namespace cva {

// The theme GTK paints `widget` with; nothing when its settings cannot be read.
std::optional<Theme> gtk_theme(GtkWidget* widget);

// Calls back with the new theme whenever the desktop's theme settings for `widget` change.
class ThemeWatch {
 public:
  ThemeWatch(GtkWidget* widget, std::function<void(Theme)> changed);

 private:
  static void on_notify(GObject*, GParamSpec*, gpointer self);

  GtkWidget* widget_;
  std::function<void(Theme)> changed_;
  SignalConnection theme_name_;
  SignalConnection prefer_dark_;
};

// Paints the window's own background (behind the view) through a style provider of its own.
class WindowBackground {
 public:
  explicit WindowBackground(GtkWidget* window);
  bool set(Rgba color);
  // What GTK now paints, for the test builds' window-state check.
  std::optional<Rgba> current() const;

 private:
  GtkWidget* window_;
  GObjectRef<GtkCssProvider> provider_;
};

std::string css_hex(Rgba color);

}  // namespace cva
