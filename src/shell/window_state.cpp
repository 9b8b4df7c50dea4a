#include "shell/window_state.h"

#include "core/file_io.h"
#include "os/glib_handles.h"
#include "shell/main_window.h"
#include "startup/window_state_file.h"

namespace cva {
namespace {

constexpr std::size_t kMaxStateFileBytes = 64 * 1024;

// A saved position is used only where a monitor still shows it; otherwise the window opens centred.
bool on_some_monitor(GtkWindow* window, int x, int y) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkRectangle area;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
    if (x >= area.x && y >= area.y && x < area.x + area.width && y < area.y + area.height) return true;
  }
  return false;
}

class WindowState final : public ShellPlugin {
 public:
  explicit WindowState(EnvLookup env) : path_(window_state_path(env)) {}

  void window_created(MainWindow& window) override {
    GtkWindow* gtk = window.gtk_window();
    if (auto saved = read(window.label())) {
      gtk_window_set_default_size(gtk, saved->width, saved->height);
      if (saved->x && saved->y && on_some_monitor(gtk, *saved->x, *saved->y)) {
        gtk_window_set_position(gtk, GTK_WIN_POS_NONE);
        gtk_window_move(gtk, *saved->x, *saved->y);
      }
      if (saved->maximized) gtk_window_maximize(gtk);
      normal_ = *saved;
    }
    configure_ = SignalConnection(gtk, "configure-event", &WindowState::on_configure, this);
  }

  void window_closing(MainWindow& window) override {
    if (!path_) return;
    GtkWindow* gtk = window.gtk_window();
    const bool maximized = gtk_window_is_maximized(gtk);
    WindowPlacement placement = maximized && normal_ ? *normal_ : current(gtk);
    placement.maximized = maximized;
    const std::string text = window_state_text(window.label(), placement);
    (void)write_file_atomically(*path_, as_bytes(text));
  }

 private:
  std::optional<WindowPlacement> read(std::string_view label) const {
    if (!path_) return std::nullopt;
    auto bytes = read_file_limited(*path_, kMaxStateFileBytes);
    if (!bytes || !*bytes) return std::nullopt;
    const std::string text((*bytes)->begin(), (*bytes)->end());
    return parse_window_state(text, label);
  }

  static WindowPlacement current(GtkWindow* window) {
    WindowPlacement placement;
    gtk_window_get_size(window, &placement.width, &placement.height);
    int x = 0, y = 0;
    gtk_window_get_position(window, &x, &y);
    placement.x = x;
    placement.y = y;
    return placement;
  }

  // Remembers the last size and place outside the maximised state, which is what a restore should show.
  static gboolean on_configure(GtkWidget* widget, GdkEvent*, gpointer self) {
    auto* state = static_cast<WindowState*>(self);
    GtkWindow* window = GTK_WINDOW(widget);
    if (!gtk_window_is_maximized(window)) state->normal_ = current(window);
    return FALSE;
  }

  std::optional<std::filesystem::path> path_;
  std::optional<WindowPlacement> normal_;
  SignalConnection configure_;
};

}  // namespace

std::shared_ptr<ShellPlugin> window_state_plugin(EnvLookup env) {
  return std::make_shared<WindowState>(std::move(env));
}

}  // namespace cva
