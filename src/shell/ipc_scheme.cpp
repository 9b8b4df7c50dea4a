/*
 * Answers the page's ipc requests in three steps. handle runs on the main thread, checks the
 * request and packs what it needs into a shared PendingCall; read_call runs on a worker and fills
 * in the arguments or a refusal; dispatch runs back on the main thread and passes the call to the
 * routes. The PendingCall is touched by one step at a time, so it carries no lock. Every answer
 * goes out through respond, whether it is a refusal or a command's reply.
 */
#include "shell/ipc_scheme.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "commands/request_body.h"
#include "config/permissions.h"
#include "os/glib_handles.h"
#include "shell/answer_stream.h"

namespace cva {
namespace {

// Compared with the decoded name, so an escape such as %7C counts as one byte.
constexpr std::size_t kMaxCommandNameBytes = 128;

struct Answer {
  guint status;
  std::string_view content_type;
  Bytes body;
  bool readable_by_page;  // sent with the CORS header that lets the page's origin read it
};

// A failure takes the same path as a value and differs only in its status, 400 instead of 200.
// Binary bytes are moved out of the reply, not copied.
Answer answer_for(CommandReply reply) {
  switch (reply.kind) {
    case CommandReply::Kind::Binary:
      return {200, "application/octet-stream", std::move(reply.bytes), true};
    case CommandReply::Kind::Value:
    case CommandReply::Kind::Failure: {
      // The stream wipes the text when WebKit is done with it.
      return {reply.kind == CommandReply::Kind::Value ? 200u : 400u, "application/json",
              take_json_text(reply.value), true};
    }
  }
  // Reached only when kind holds none of the values above; the page's origin then gets no CORS
  // header.
  return {500, "application/json", {}, false};
}

// Built as a command failure, so a page sees a refusal in the same form, a 400 with JSON text. The
// flag is overwritten afterwards because answer_for sets it to true for failures.
Answer refusal(std::string_view text, bool readable_by_page) {
  auto answer = answer_for(CommandReply::failure(text));
  answer.readable_by_page = readable_by_page;
  return answer;
}

void respond(WebKitURISchemeRequest* request, Answer answer) {
  // Taken before the body is moved into the stream; read afterwards, the size would no longer be
  // that of the answer.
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

// Turns "/plugin:notification%7Cnotify" into "plugin:notification|notify". An escaped slash (%2F)
// or a malformed escape makes the unescape return null, and the name is refused, as are an empty
// one and one above the limit.
std::optional<std::string> command_name(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (!path || path[0] != '/') return std::nullopt;
  GOwnedString name(g_uri_unescape_string(path + 1, "/"));
  if (!name.get()) return std::nullopt;
  std::string text(name.get());
  if (text.empty() || text.size() > kMaxCommandNameBytes) return std::nullopt;
  return text;
}

std::string lower(std::string_view text) {
  std::string out(text);
  // The lambda takes an unsigned char because std::tolower is undefined for negative values, which
  // a plain char above 127 may be.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// A missing header and an empty one both come back as "", so callers can't tell them apart.
std::string header(SoupMessageHeaders* headers, const char* name) {
  const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
  return value ? value : "";
}

}  // namespace

// The context keeps the bare this pointer and no destroy callback is given, so this object has to
// outlive the requests of the context.
void IpcScheme::register_on(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kIpcScheme, &IpcScheme::on_request, this, nullptr);
}

void IpcScheme::on_request(WebKitURISchemeRequest* request, gpointer self) {
  static_cast<IpcScheme*>(self)->handle(request);
}

// A call between the main thread's checks and its dispatch. The stream is released on the main thread, where
// WebKit keeps its request objects.
struct IpcScheme::PendingCall {
  std::string name;
  bool raw = false;
  RawBody::Headers raw_headers;
  std::optional<std::uint64_t> declared_length;
  GObjectRef<GInputStream> body;
  PageDelivery* delivery = nullptr;
  std::uint64_t page = 0;
  std::shared_ptr<GWeak<WebKitURISchemeRequest>> request;
  // Filled on the worker:
  WipedArgs args;
  std::optional<RawBody> raw_body;
  // Set on the worker but answered in dispatch, because the request object may be used on the main
  // thread only.
  std::optional<std::string> refusal;
};

// The checks run from cheap to specific: method, name, view, then permission. A view the shell
// doesn't know has no delivery queue and is refused before permits is asked. Refusals here carry
// the CORS header only if the Origin header equals the local origin.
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

  // Reading and parsing a large body takes long: a worker does it, so the main thread stays free.
  auto call = std::make_shared<PendingCall>();
  call->name = std::move(*name);
  // Lower-casing and the prefix test accept "Application/Octet-Stream; x=1" as raw too; any other
  // type, or none, is parsed as JSON.
  call->raw = lower(header(headers, "Content-Type")).starts_with("application/octet-stream");
  if (call->raw) {
    SoupMessageHeadersIter it;
    const char *header_name = nullptr, *value = nullptr;
    soup_message_headers_iter_init(&it, headers);
    while (soup_message_headers_iter_next(&it, &header_name, &value))
      call->raw_headers.emplace(lower(header_name), value);
  }
  call->declared_length = parse_body_length(header(headers, kBodyLengthHeader));
  call->body = GObjectRef<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
  call->delivery = delivery;
  // Read now, not in dispatch: the view may have moved to another page by then, and channel
  // messages must carry the number of the page that made the call.
  call->page = delivery->current_page();
  // Weak, so a waiting call doesn't keep the request alive. The shared pointer lets the call and
  // its reply closures hold the same weak reference.
  call->request = std::make_shared<GWeak<WebKitURISchemeRequest>>(request);
  // A false result means the worker never took the call, so it is answered here or the page would
  // wait forever.
  if (!workers_.run_blocking([this, call] { read_call(call); })) {
    return respond(request, refusal(app_error_code(AppError::internal()), true));
  }
}

void IpcScheme::read_call(const std::shared_ptr<PendingCall>& pending) {
  PendingCall& call = *pending;
  // Starts as an empty body, not as nullopt: a request without a stream counts as a call without
  // arguments, while nullopt stands for a failed read.
  std::optional<Bytes> body = Bytes();
  if (call.body) {
    GInputStream* stream = call.body.get();
    body = read_request_body(call.declared_length, [stream](std::span<std::uint8_t> into) -> std::ptrdiff_t {
      GErrorOwner error;
      // Blocks until data arrives, which is why this runs on a worker. It gives the byte count, 0
      // at the end of the stream and -1 on an error.
      return g_input_stream_read(stream, into.data(), into.size(), nullptr, error.out());
    });
  }
  if (!body) {
    call.refusal = "request body too large or unreadable";
  } else if (call.raw) {
    call.raw_body = RawBody{std::move(*body), std::move(call.raw_headers)};
  } else {
    if (!body->empty()) {
      if (auto args = parse_json_object(*body)) {
        call.args = std::move(*args);
      } else {
        call.refusal = "arguments must be a JSON object";
      }
    }
    // Wipes the JSON text whether or not it parsed, since the arguments may be confidential; a raw
    // body has been moved into the call instead.
    wipe_bytes(*body);
  }
  main_.post_to_main([this, pending] { dispatch(*pending); });
}

void IpcScheme::dispatch(PendingCall& call) {
  // Drops the stream here, on the main thread, instead of leaving it to whichever thread releases
  // the call last.
  call.body = {};
  // The closures below copy this pointer, the delivery and the page number, because a command may
  // reply long after the PendingCall is gone.
  auto pending = call.request;
  if (call.refusal) {
    if (auto live = pending->get()) respond(live.get(), refusal(*call.refusal, true));
    return;
  }
  PageDelivery* delivery = call.delivery;
  CommandRequest request{
      .name = call.name,
      .args = std::move(call.args),
      .raw = std::move(call.raw_body),
      .channel_sink =
          [delivery, page = call.page](std::uint64_t channel, const Json& message) {
            // The replace handler swaps invalid UTF-8 for a replacement character; the default one
            // would throw out of the sink.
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
  if (!routes_.handle(request)) request.reply.send(CommandReply::failure("command " + call.name + " not found"));
}

}  // namespace cva
