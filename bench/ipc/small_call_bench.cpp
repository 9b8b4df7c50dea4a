// How long small calls wait while a 140 MiB JSON call (a 100 MiB file as base64url, as `save_file` takes it)
// is on its way in, through the ipc scheme as it is (body read and parsed on a worker) against the former
// handling (read and parsed on the main thread), in one window and one run, the two taking turns.
// Run by bench/small_call.sh.
#include <libsoup/soup.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "bench_window.h"
#include "commands/app_state.h"
#include "commands/commands.h"
#include "commands/worker_pool.h"
#include "shell/answer_stream.h"
#include "shell/app_scheme.h"
#include "shell/glib_main_thread.h"
#include "shell/web_context.h"

namespace cva {
namespace {

constexpr int kRounds = 3;

struct TakeArgs {
  std::string content;
  static TakeArgs read(ArgReader& r) { return {r.string("content")}; }
};

Result<std::uint64_t> bench_take(CommandContext&, const TakeArgs& args) {
  return args.content.size();
}

Result<void> bench_small(CommandContext&, const NoArgs&) {
  return {};
}

// The main thread's longest gap between ticks of a short timer: how long nothing else could run there.
constexpr guint kTickMs = 2;
std::atomic<gint64> g_longest_gap_us{0};

gboolean tick(gpointer last_tick) {
  auto* last = static_cast<gint64*>(last_tick);
  const gint64 now = g_get_monotonic_time();
  const gint64 gap = now - *last;
  *last = now;
  for (gint64 longest = g_longest_gap_us.load(); gap > longest;) {
    if (g_longest_gap_us.compare_exchange_weak(longest, gap)) break;
  }
  return G_SOURCE_CONTINUE;
}

// The longest gap since the last ask, in milliseconds; the next ask starts afresh.
Result<double> bench_main_stall(CommandContext&, const NoArgs&) {
  return static_cast<double>(g_longest_gap_us.exchange(0)) / 1000.0;
}

constexpr CommandSpec kBenchCommands[] = {{"bench_take", RunMode::Task, run_command<bench_take>},
                                          {"bench_small", RunMode::Task, run_command<bench_small>},
                                          {"bench_main_stall", RunMode::Task, run_command<bench_main_stall>}};

// The former handling, for comparison: the main thread reads the body in 64 KiB pieces into a growing buffer
// and parses it with the JSON library before the command is dispatched.
struct MainThreadScheme {
  CommandContext* commands;
  MainThread* main;
};

void answer_on_main(WebKitURISchemeRequest* request, Bytes body) {
  const auto length = static_cast<gint64>(body.size());
  auto stream = GObjectRef<GInputStream>::adopt(answer_stream_new(std::move(body)));
  auto response =
      GObjectRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), length));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", "application/json");
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "app://localhost");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve_on_main_thread(WebKitURISchemeRequest* request, gpointer data) {
  auto* scheme = static_cast<MainThreadScheme*>(data);
  auto stream = GObjectRef<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
  Bytes body;
  guint8 piece[64 * 1024];
  for (gssize n;
       stream && (n = g_input_stream_read(stream.get(), piece, sizeof(piece), nullptr, nullptr)) > 0;)
    body.insert(body.end(), piece, piece + n);
  Json args = body.empty() ? Json::object() : Json::parse(body.begin(), body.end(), nullptr, false);
  auto pending = std::make_shared<GWeak<WebKitURISchemeRequest>>(request);
  CommandRequest call{.name = webkit_uri_scheme_request_get_path(request) + 1,
                      .args = std::move(args),
                      .raw = std::nullopt,
                      .channel_sink = {},
                      .reply = ReplyChannel(*scheme->main, [pending](CommandReply reply) {
                        const std::string text = reply.value.dump();
                        if (auto live = pending->get())
                          answer_on_main(live.get(), Bytes(text.begin(), text.end()));
                      })};
  invoke_handler(*scheme->commands, kBenchCommands, call);
}

// Each round sends the large call, then small calls one after another until it is answered; a small call's
// time is from its send to its answer. Times in milliseconds.
constexpr char kMeasure[] = R"js(
  const content = "A".repeat(140 * 1024 * 1024);
  const variants = {
    "body read and parsed on a worker (now)": {
      call: (command, payload) => window.__CVA_IPC__.invoke(command, payload),
    },
    "body read and parsed on the main thread (before)": {
      call: (command, payload) => fetch("ipcmain://localhost/" + command, {
        method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(payload),
      }).then((r) => r.json()),
    },
  };
  const results = {};
  for (const name of Object.keys(variants)) results[name] = { large: [], small: [], stall: [] };
  for (let round = 0; round < rounds; ++round) {
    for (const [name, { call }] of Object.entries(variants)) {
      await call("bench_main_stall", {});
      const start = performance.now();
      let done = false;
      const large = call("bench_take", { content }).then((length) => {
        if (length !== content.length) throw new Error(name + ": got " + length);
        done = true;
      });
      while (!done) {
        const sent = performance.now();
        await call("bench_small", {});
        results[name].small.push(performance.now() - sent);
      }
      await large;
      results[name].large.push(performance.now() - start);
      results[name].stall.push(await call("bench_main_stall", {}));
    }
  }
  const summary = {};
  const median = (values) => values.sort((a, b) => a - b)[values.length >> 1];
  for (const [name, { large, small, stall }] of Object.entries(results)) {
    summary[name] = { large: median(large), calls: small.length, mean: small.reduce((a, b) => a + b, 0) / small.length,
                      median: median(small), max: small[small.length - 1], stall: median(stall) };
  }
  return JSON.stringify(summary);
)js";

void print_summary(const nlohmann::json& summary) {
  std::printf(
      "small calls beside a 140 MiB JSON call, %d rounds each, milliseconds (the page's clock counts whole"
      " milliseconds)\n",
      kRounds);
  std::printf("%-50s %10s %7s %10s %12s %10s %12s\n", "variant", "large call", "small", "small mean",
              "small median", "small max", "main stalled");
  for (const auto& [name, row] : summary.items()) {
    std::printf("%-50s %10.0f %7d %10.2f %12.1f %10.1f %12.1f\n", name.c_str(), row["large"].get<double>(),
                row["calls"].get<int>(), row["mean"].get<double>(), row["median"].get<double>(),
                row["max"].get<double>(), row["stall"].get<double>());
  }
}

int run_bench() {
  GlibMainThread main;
  gtk_init(nullptr, nullptr);
  AppState state;
  WorkerPool workers(8);
  CommandContext commands{.state = state, .main = main, .workers = workers, .env = process_environment()};

  const std::string page = "<!doctype html><title>bench</title>";
  AppScheme app_scheme([&page](std::string_view path) -> std::optional<ServedAsset> {
    return ServedAsset{path, Bytes(page.begin(), page.end()), "text/html", std::nullopt};
  });
  auto context = make_private_web_context("org.halvreth.corvaneai.bench", true);
  app_scheme.register_on(context.get());
  MainThreadScheme before{&commands, &main};
  webkit_web_context_register_uri_scheme(context.get(), "ipcmain", serve_on_main_thread, &before, nullptr);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(
      webkit_web_context_get_security_manager(context.get()), "ipcmain");

  gint64 last_tick = g_get_monotonic_time();
  g_timeout_add(kTickMs, tick, &last_tick);

  bench::TransportView transport(context.get(), main, workers, commands, kBenchCommands);

  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert_value(&arguments, "rounds", g_variant_new_int32(kRounds));
  return bench::measure_in_window(transport.view(),
                                  {kMeasure, g_variant_dict_end(&arguments), print_summary});
}

}  // namespace
}  // namespace cva

int main() {
  return cva::run_bench();
}
