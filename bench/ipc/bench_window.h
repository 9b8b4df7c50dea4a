/*
 * Builds a web view that can call commands and runs one script in it from start to result. The
 * caller constructs a TransportView on a context that already serves the `app` scheme, then passes
 * its view to measure_in_window(), which blocks in the GTK main loop. The load signal starts the
 * script, and the script's completion reports the result and ends the loop. One Measurement,
 * living in measure_in_window()'s frame, is passed by address through both callbacks.
 */
#pragma once

// The bare window both ipc benchmarks measure in.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <span>
#include <string>

#include "commands/commands.h"
#include "os/glib_handles.h"
#include "shell/ipc_scheme.h"
#include "shell/page_delivery.h"
#include "shell/page_scripts.h"

namespace cva::bench {

// A web view with the page's transport whose ipc calls, all permitted, reach `table`.
class TransportView {
 public:
  // The routes keep a reference to `commands`, a view of `table` and `this`, so the first two must
  // outlive this object and it must not be moved.
  TransportView(WebKitWebContext* context, MainThread& main, WorkerPool& workers, CommandContext& commands,
                std::span<const CommandSpec> table)
      : scripts_(GObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new())) {
    // Added before the view exists, so the first document already starts with the transport.
    add_document_start_script(scripts_.get(), transport_script(), ScriptFrames::TopOnly);
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                         scripts_.get(), nullptr));
    delivery_ = std::make_unique<PageDelivery>(view_);
    ipc_scheme_ = std::make_unique<IpcScheme>(
        main, workers,
        IpcScheme::Routes{
            .label_of = [](WebKitWebView*) -> std::string_view { return "main"; },
            .delivery_of = [this](WebKitWebView*) { return delivery_.get(); },
            .permits = [](std::string_view, std::string_view, std::string_view) { return true; },
            .handle = [&commands, table](CommandRequest& request) { return invoke_handler(commands, table, request); },
        });
    ipc_scheme_->register_on(context);
  }
  WebKitWebView* view() const { return view_; }

 private:
  GObjectRef<WebKitUserContentManager> scripts_;
  WebKitWebView* view_;
  std::unique_ptr<PageDelivery> delivery_;
  // Declared after `delivery_` and so destroyed before it, because its route hands that pointer
  // out.
  std::unique_ptr<IpcScheme> ipc_scheme_;
};

struct Measurement {
  const char* script;   // an async function body returning JSON text
  GVariant* arguments;  // its arguments, a floating a{sv}
  std::function<void(const nlohmann::json&)> report;
  // Stays 1 unless the script returned a value and `report` came back.
  int status = 1;
};

inline void on_measured(GObject* view, GAsyncResult* result, gpointer data) {
  auto* measurement = static_cast<Measurement*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (!value) {
    std::fprintf(stderr, "measurement failed: %s\n", error->message);
    g_error_free(error);
  } else {
    char* text = jsc_value_to_string(value);
    // The script must return JSON as a string: a plain object would arrive as "[object Object]"
    // and make parse throw.
    measurement->report(nlohmann::json::parse(text));
    g_free(text);
    g_object_unref(value);
    measurement->status = 0;
  }
  gtk_main_quit();
}

inline void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto* measurement = static_cast<Measurement*>(data);
  // The -1 marks the body as null-terminated. A promise the body waits for is settled before
  // on_measured runs, and the call takes over the floating arguments.
  webkit_web_view_call_async_javascript_function(view, measurement->script, -1, measurement->arguments, nullptr,
                                                 nullptr, nullptr, on_measured, measurement);
}

// Shows `view` in a window, loads the bench page, runs the measurement once it has loaded and reports its
// result; 0 when the result came.
inline int measure_in_window(WebKitWebView* view, Measurement measurement) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  // Connected before the load begins, so its end cannot be missed. The address stays valid because
  // gtk_main() returns only after on_measured has used it.
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &measurement);
  webkit_web_view_load_uri(view, "app://localhost/index.html");
  gtk_main();
  return measurement.status;
}

}  // namespace cva::bench
