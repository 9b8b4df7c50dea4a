#include "shell/ipc_scheme.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "config/permissions.h"
#include "shell/answer_stream.h"
#include "os/glib_handles.h"

namespace cva {
namespace {

// Enough for the largest JSON call (a 100 MiB file as base64url) and far below what would exhaust memory.
constexpr std::size_t kMaxBodyBytes = 160u << 20;
constexpr std::size_t kMaxCommandNameBytes = 128;

struct Answer {
  guint status;
  std::string_view content_type;
  Bytes body;
  bool readable_by_page;  // sent with the CORS header that lets the page's origin read it
};

Answer answer_for(CommandReply reply) {
  switch (reply.kind) {
    case CommandReply::Kind::Binary:
      return {200, "application/octet-stream", std::move(reply.bytes), true};
    case CommandReply::Kind::Value:
    case CommandReply::Kind::Failure: {
      const std::string text = reply.value.dump(-1, ' ', false, Json::error_handler_t::replace);
      return {reply.kind == CommandReply::Kind::Value ? 200u : 400u, "application/json",
              Bytes(text.begin(), text.end()), true};
    }
  }
  return {500, "application/json", {}, false};
}

Answer refusal(std::string_view text, bool readable_by_page) {
  auto answer = answer_for(CommandReply::failure(text));
  answer.readable_by_page = readable_by_page;
  return answer;
}

void respond(WebKitURISchemeRequest* request, Answer answer) {
  const auto length = static_cast<gint64>(answer.body.size());
  auto stream = GObjectRef<GInputStream>::adopt(answer_stream_new(std::move(answer.body)));
  auto response =
      GObjectRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), answer.status, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", std::string(answer.content_type).c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  if (answer.readable_by_page)
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", kLocalOrigin);
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

std::optional<std::string> command_name(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (!path || path[0] != '/') return std::nullopt;
  GOwnedString name(g_uri_unescape_string(path + 1, "/"));
  if (!name.get()) return std::nullopt;
  std::string text(name.get());
  if (text.empty() || text.size() > kMaxCommandNameBytes) return std::nullopt;
  return text;
}

// The whole body, or nothing when it is longer than the limit or cannot be read.
std::optional<Bytes> read_body(WebKitURISchemeRequest* request) {
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  Bytes body;
  if (!stream) return body;
  auto owned = GObjectRef<GInputStream>::adopt(stream);
  guint8 piece[64 * 1024];
  for (;;) {
    GErrorOwner error;
    const gssize n = g_input_stream_read(stream, piece, sizeof(piece), nullptr, error.out());
    if (n < 0) return std::nullopt;
    if (n == 0) return body;
    if (body.size() + static_cast<std::size_t>(n) > kMaxBodyBytes) return std::nullopt;
    body.insert(body.end(), piece, piece + n);
  }
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string header(SoupMessageHeaders* headers, const char* name) {
  const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
  return value ? value : "";
}

}  // namespace

void IpcScheme::register_on(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kIpcScheme, &IpcScheme::on_request, this, nullptr);
}

void IpcScheme::on_request(WebKitURISchemeRequest* request, gpointer self) {
  static_cast<IpcScheme*>(self)->handle(request);
}

void IpcScheme::handle(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const std::string origin = header(headers, "Origin");
  const bool local = origin == kLocalOrigin;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (!method || std::string_view(method) != "POST")
    return respond(request, refusal("ipc calls are POST requests", local));
  auto name = command_name(request);
  if (!name) return respond(request, refusal("invalid command name", local));
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const std::string_view label = view ? routes_.label_of(view) : std::string_view();
  PageDelivery* delivery = view ? routes_.delivery_of(view) : nullptr;
  if (!delivery || !routes_.permits(*name, label, origin)) {
    return respond(request, refusal("command " + *name + " not allowed", local));
  }

  auto body = read_body(request);
  if (!body) return respond(request, refusal("request body too large or unreadable", true));
  Json args = Json::object();
  std::optional<RawBody> raw;
  const std::string content_type = lower(header(headers, "Content-Type"));
  if (content_type.starts_with("application/octet-stream")) {
    raw = RawBody{std::move(*body), {}};
    SoupMessageHeadersIter it;
    const char *header_name = nullptr, *value = nullptr;
    soup_message_headers_iter_init(&it, headers);
    while (soup_message_headers_iter_next(&it, &header_name, &value))
      raw->headers.emplace(lower(header_name), value);
  } else if (!body->empty()) {
    args = Json::parse(body->begin(), body->end(), nullptr, false);
    if (!args.is_object()) return respond(request, refusal("arguments must be a JSON object", true));
  }

  auto pending = std::make_shared<GWeak<WebKitURISchemeRequest>>(request);
  CommandRequest call{
      .name = *name,
      .args = std::move(args),
      .raw = std::move(raw),
      .channel_sink =
          [delivery, page = delivery->current_page()](std::uint64_t channel, const Json& message) {
            delivery->deliver(page, channel, message.dump(-1, ' ', false, Json::error_handler_t::replace));
          },
      .reply = ReplyChannel(main_,
                            [delivery, pending](CommandReply reply) {
                              delivery->finish([pending, answer = answer_for(std::move(reply))]() mutable {
                                // A request whose page went away meanwhile is gone: nothing to answer.
                                if (auto live = pending->get()) respond(live.get(), std::move(answer));
                              });
                            }),
  };
  if (!routes_.handle(call)) call.reply.send(CommandReply::failure("command " + *name + " not found"));
}

}  // namespace cva
