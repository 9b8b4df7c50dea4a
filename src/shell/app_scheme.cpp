/*
 * Answers the page's requests for the app scheme from the PageSource. A request passes the host
 * check, is looked up by path, and is finished either with a not-found error or with a stream over
 * the file's bytes and its headers.
 */
#include "shell/app_scheme.h"

#include <libsoup/soup.h>

#include "shell/answer_stream.h"
#include "os/glib_handles.h"

namespace cva {

void AppScheme::register_on(WebKitWebContext* context) {
  // WebKit keeps the bare pointer and gets no destroy callback, so this object must outlive the
  // requests it serves.
  webkit_web_context_register_uri_scheme(context, kAppScheme, &AppScheme::on_request, this, nullptr);
}

void AppScheme::on_request(WebKitURISchemeRequest* request, gpointer self) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  // Only app://localhost is the page's origin.
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
  // The host can be null, and a string_view must not be built from null.
  const bool local = uri && g_uri_get_host(uri) && std::string_view(g_uri_get_host(uri)) == "localhost";
  if (uri) g_uri_unref(uri);
  auto file = local && path ? static_cast<AppScheme*>(self)->source_(path) : std::nullopt;
  if (!file) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not part of the page");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // Taken before the bytes are moved into the stream.
  const auto length = static_cast<gint64>(file->bytes.size());
  auto stream = GObjectRef<GInputStream>::adopt(answer_stream_new(std::move(file->bytes)));
  auto response =
      GObjectRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), length));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", std::string(file->content_type).c_str());
  if (file->content_security_policy) {
    soup_message_headers_append(headers, "Content-Security-Policy", file->content_security_policy->c_str());
  }
  // The response takes ownership of the headers, so they are not released here.
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace cva
