// The start-up benchmark's peer: the least a GTK + WebKitGTK program needs to show a page through an `app`
// scheme. Its page has the sizes of the application's (document, entry script, style sheet); the script's
// first act is one request, the peer's stand-in for the application page's first command, which opens the
// signal file that the benchmark watches.
//   peer_window SIGNAL_FILE HTML_BYTES SCRIPT_BYTES STYLE_BYTES [--no-web-sandbox]
#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Page {
  std::string signal_file;
  std::string html;
  std::string script;
  std::string style;
};

// `text` grown to `bytes` with `filler`; text already as long stays whole.
std::string padded(std::string text, std::size_t bytes, const std::string& filler) {
  if (text.size() >= bytes) return text;
  while (text.size() < bytes) text += filler;
  text.resize(bytes);
  return text;
}

Page make_page(const char* signal_file, std::size_t html_bytes, std::size_t script_bytes,
               std::size_t style_bytes) {
  Page page;
  page.signal_file = signal_file;
  const std::string head =
      "<!doctype html><html><head><meta charset=\"UTF-8\"><title>peer</title>"
      "<script type=\"module\" src=\"/assets/page.js\"></script>"
      "<link rel=\"stylesheet\" href=\"/assets/page.css\"></head><body><div "
      "id=\"root\"></div></body></html>\n";
  page.html = padded(head, html_bytes, " ");
  // Code to parse, never run, standing in for the application's bundle; then the one request.
  const std::string first = "fetch('app://localhost/first-command', {method: 'POST'});\n";
  std::string script = first;
  for (int i = 0;; ++i) {
    const std::string function =
        "function f" + std::to_string(i) + "(a){return a*" + std::to_string(i) + "+1;}\n";
    if (script.size() + function.size() > script_bytes) break;
    script += function;
  }
  script.resize(std::max<std::size_t>(script_bytes, script.size()), '\n');
  page.script = std::move(script);
  page.style = padded("body{margin:0;background:#202024}\n", style_bytes, "/**/");
  return page;
}

void answer(WebKitURISchemeRequest* request, const std::string& bytes, const char* type) {
  GInputStream* stream = g_memory_input_stream_new_from_data(g_memdup2(bytes.data(), bytes.size()),
                                                             static_cast<gssize>(bytes.size()), g_free);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(bytes.size()), type);
  g_object_unref(stream);
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const Page& page = *static_cast<const Page*>(data);
  const std::string path = webkit_uri_scheme_request_get_path(request);
  if (path == "/first-command") {
    const int fd = ::open(page.signal_file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    answer(request, "{}", "application/json");
  } else if (path == "/assets/page.js") {
    answer(request, page.script, "text/javascript");
  } else if (path == "/assets/page.css") {
    answer(request, page.style, "text/css");
  } else {
    answer(request, page.html, "text/html");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s SIGNAL_FILE HTML_BYTES SCRIPT_BYTES STYLE_BYTES [--no-web-sandbox]\n",
                 argv[0]);
    return 2;
  }
  const bool sandboxed = !(argc > 5 && std::strcmp(argv[5], "--no-web-sandbox") == 0);
  static const Page page = make_page(argv[1], std::strtoul(argv[2], nullptr, 10),
                                     std::strtoul(argv[3], nullptr, 10), std::strtoul(argv[4], nullptr, 10));
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_set_sandbox_enabled(context, sandboxed);
  webkit_web_context_register_uri_scheme(context, "app", on_request, const_cast<Page*>(&page), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "app://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
