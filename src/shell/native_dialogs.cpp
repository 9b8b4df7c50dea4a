#include "shell/native_dialogs.h"

#include <gtk/gtk.h>

#include "os/glib_handles.h"
#include "shell/main_window.h"

namespace cva {
namespace {

// GTK 3 filter patterns are case-sensitive; the upload and save filters are not.
std::string any_case_pattern(std::string_view extension) {
  std::string pattern = "*.";
  for (char c : extension) {
    const char lower = static_cast<char>(g_ascii_tolower(c));
    const char upper = static_cast<char>(g_ascii_toupper(c));
    if (lower == upper) {
      pattern += c;
    } else {
      pattern += '[';
      pattern += lower;
      pattern += upper;
      pattern += ']';
    }
  }
  return pattern;
}

void add_filter(GtkFileChooser* chooser, const FileFilter& filter) {
  GtkFileFilter* gtk_filter = gtk_file_filter_new();
  gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
  for (const auto& extension : filter.extensions)
    gtk_file_filter_add_pattern(gtk_filter, any_case_pattern(extension).c_str());
  gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the floating reference
}

class GtkDialogs final : public ShellPlugin, public Dialogs {
 public:
  explicit GtkDialogs(MainThread& main) : main_(main) {}

  void window_created(MainWindow& window) override { parent_ = window.gtk_window(); }
  void window_closing(MainWindow&) override { parent_ = nullptr; }

  std::optional<std::filesystem::path> pick_file(const FileFilter& filter) override {
    return ask_main<std::optional<std::filesystem::path>>(main_, [this, &filter] {
      return run_chooser(GTK_FILE_CHOOSER_ACTION_OPEN, filter, [](GtkFileChooser*) {});
    });
  }

  std::optional<std::filesystem::path> save_file(const std::filesystem::path& start_folder,
                                                 const std::string& suggested_name,
                                                 const FileFilter& filter) override {
    return ask_main<std::optional<std::filesystem::path>>(main_, [&] {
      return run_chooser(GTK_FILE_CHOOSER_ACTION_SAVE, filter, [&](GtkFileChooser* chooser) {
        gtk_file_chooser_set_current_folder(chooser, start_folder.c_str());
        gtk_file_chooser_set_current_name(chooser, suggested_name.c_str());
        // The commands ask about replacing themselves, after their own checks.
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
      });
    });
  }

  bool confirm_replace(const std::filesystem::path& path) override {
    return ask_main<bool>(main_, [this, &path] {
      GtkWidget* dialog =
          gtk_message_dialog_new(parent_, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO,
                                 "%s already exists. Do you want to replace it?", path.filename().c_str());
      const int answer = gtk_dialog_run(GTK_DIALOG(dialog));
      gtk_widget_destroy(dialog);
      return answer == GTK_RESPONSE_YES;
    });
  }

 private:
  template <class Prepare>
  std::optional<std::filesystem::path> run_chooser(GtkFileChooserAction action, const FileFilter& filter,
                                                   Prepare prepare) {
    auto dialog = GObjectRef<GtkFileChooserNative>::adopt(
        gtk_file_chooser_native_new(nullptr, parent_, action, nullptr, nullptr));
    auto* chooser = GTK_FILE_CHOOSER(dialog.get());
    gtk_file_chooser_set_local_only(chooser, TRUE);
    add_filter(chooser, filter);
    prepare(chooser);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog.get()), TRUE);
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog.get())) != GTK_RESPONSE_ACCEPT) return std::nullopt;
    GOwnedString file(gtk_file_chooser_get_filename(chooser));
    if (!file.get()) return std::nullopt;
    return std::filesystem::path(file.get());
  }

  MainThread& main_;
  GtkWindow* parent_ = nullptr;
};

}  // namespace

NativeDialogs native_dialogs_plugin(MainThread& main) {
  auto dialogs = std::make_shared<GtkDialogs>(main);
  return {dialogs, dialogs};
}

}  // namespace cva
