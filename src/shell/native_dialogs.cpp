#include "shell/native_dialogs.h"

#include <gtk/gtk.h>

#include <future>
#include <utility>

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

// One open dialog's answer. The dialog is shown without a nested main loop, so the main-thread queue keeps
// running while it is open; the calling worker waits on the future instead.
template <class T>
struct PendingAnswer {
  std::promise<T> promise;
  bool answered = false;
  T fallback;  // what a dialog that goes away unanswered means: cancelled

  void answer(T value) {
    if (std::exchange(answered, true)) return;
    promise.set_value(std::move(value));
  }
  ~PendingAnswer() { answer(std::move(fallback)); }
};

using PathAnswer = PendingAnswer<std::optional<std::filesystem::path>>;

// Connects `on_response` to the dialog's "response" signal; the answer lives as long as the connection.
template <class Pending>
void on_response(gpointer dialog, Pending* pending, GCallback callback) {
  g_signal_connect_data(dialog, "response", callback, pending,
                        [](gpointer data, GClosure*) { delete static_cast<Pending*>(data); }, GConnectFlags{});
}

void chooser_answered(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::optional<std::filesystem::path> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    GOwnedString file(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
    if (file.get()) chosen = std::filesystem::path(file.get());
  }
  static_cast<PathAnswer*>(data)->answer(std::move(chosen));
  gtk_native_dialog_hide(dialog);
  g_object_unref(dialog);  // the emission holds its own reference until the handler returns
}

void question_answered(GtkDialog* dialog, gint response, gpointer data) {
  static_cast<PendingAnswer<bool>*>(data)->answer(response == GTK_RESPONSE_YES);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

class GtkDialogs final : public ShellPlugin, public Dialogs {
 public:
  explicit GtkDialogs(MainThread& main) : main_(main) {}

  void window_created(MainWindow& window) override { parent_ = window.gtk_window(); }
  void window_closing(MainWindow&) override { parent_ = nullptr; }

  std::optional<std::filesystem::path> pick_file(const FileFilter& filter) override {
    return ask<std::optional<std::filesystem::path>>([this, filter](PathAnswer* pending) {
      open_chooser(GTK_FILE_CHOOSER_ACTION_OPEN, filter, pending, [](GtkFileChooser*) {});
    });
  }

  std::optional<std::filesystem::path> save_file(const std::filesystem::path& start_folder,
                                                 const std::string& suggested_name,
                                                 const FileFilter& filter) override {
    return ask<std::optional<std::filesystem::path>>(
        [this, start_folder, suggested_name, filter](PathAnswer* pending) {
      open_chooser(GTK_FILE_CHOOSER_ACTION_SAVE, filter, pending, [&](GtkFileChooser* chooser) {
        gtk_file_chooser_set_current_folder(chooser, start_folder.c_str());
        gtk_file_chooser_set_current_name(chooser, suggested_name.c_str());
        // The commands ask about replacing themselves, after their own checks.
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
      });
    });
  }

  bool confirm_replace(const std::filesystem::path& path) override {
    return ask<bool>([this, name = path.filename().string()](PendingAnswer<bool>* pending) {
      GtkWidget* dialog = gtk_message_dialog_new(parent_, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                                 GTK_BUTTONS_YES_NO, "%s already exists. Do you want to replace it?",
                                                 name.c_str());
      on_response(dialog, pending, G_CALLBACK(question_answered));
      gtk_widget_show(dialog);
    });
  }

 private:
  // Opens a dialog on the main thread and waits for its answer. Only workers may ask: the main thread would
  // wait on itself, so there a question counts as cancelled.
  template <class T, class Open>
  T ask(Open open) {
    auto* pending = new PendingAnswer<T>{};
    auto answer = pending->promise.get_future();
    if (main_.is_main_thread()) {
      delete pending;
      return answer.get();
    }
    main_.post_to_main([open = std::move(open), pending] { open(pending); });
    return answer.get();
  }

  template <class Prepare>
  void open_chooser(GtkFileChooserAction action, const FileFilter& filter, PathAnswer* pending, Prepare prepare) {
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(nullptr, parent_, action, nullptr, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    add_filter(chooser, filter);
    prepare(chooser);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    on_response(dialog, pending, G_CALLBACK(chooser_answered));  // the reference is dropped on the answer
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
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
