#include "shell/window_theme.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace cva {
namespace {

std::uint8_t channel(double value) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
}

}  // namespace

std::optional<Theme> gtk_theme(GtkWidget* widget) {
  GtkSettings* settings = gtk_widget_get_settings(widget);
  if (!settings) return std::nullopt;
  gchar* theme_name = nullptr;
  gboolean prefer_dark = FALSE;
  g_object_get(settings, "gtk-theme-name", &theme_name, "gtk-application-prefer-dark-theme", &prefer_dark,
               nullptr);
  GOwnedString name(theme_name);
  return theme_from_gtk_settings(name.get() ? name.get() : "", prefer_dark);
}

ThemeWatch::ThemeWatch(GtkWidget* widget, std::function<void(Theme)> changed)
    : widget_(widget), changed_(std::move(changed)) {
  GtkSettings* settings = gtk_widget_get_settings(widget);
  theme_name_ = SignalConnection(settings, "notify::gtk-theme-name", &ThemeWatch::on_notify, this);
  prefer_dark_ =
      SignalConnection(settings, "notify::gtk-application-prefer-dark-theme", &ThemeWatch::on_notify, this);
}

void ThemeWatch::on_notify(GObject*, GParamSpec*, gpointer self) {
  auto* watch = static_cast<ThemeWatch*>(self);
  watch->changed_(gtk_theme(watch->widget_).value_or(Theme::Light));
}

std::string css_hex(Rgba color) {
  char text[10];
  std::snprintf(text, sizeof(text), "#%02X%02X%02X", color.red, color.green, color.blue);
  return text;
}

WindowBackground::WindowBackground(GtkWidget* window)
    : window_(window), provider_(GObjectRef<GtkCssProvider>::adopt(gtk_css_provider_new())) {
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(provider_.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

bool WindowBackground::set(Rgba color) {
  const std::string css = "window { background-color: " + css_hex(color) + "; background-image: none; }";
  GErrorOwner error;
  return gtk_css_provider_load_from_data(provider_.get(), css.c_str(), -1, error.out()) && !error;
}

std::optional<Rgba> WindowBackground::current() const {
  GdkRGBA* color = nullptr;
  gtk_style_context_get(gtk_widget_get_style_context(window_), GTK_STATE_FLAG_NORMAL, "background-color",
                        &color, nullptr);
  if (!color) return std::nullopt;
  Rgba result{channel(color->red), channel(color->green), channel(color->blue), channel(color->alpha)};
  gdk_rgba_free(color);
  return result;
}

}  // namespace cva
