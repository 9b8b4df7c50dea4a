// Round trip of an 8 MiB binary answer through the ipc scheme, against fetching the same bytes as a static
// file from the app scheme, and against the same static file read in 64 KiB pieces, all in one window and one
// run. Run under a display: xvfb-run -a build/bench/ipc_bench
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <nlohmann/json.hpp>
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

constexpr std::size_t kAnswerBytes = 8u << 20;
constexpr int kRounds = 40;

// Made once, before the first request: every variant then pays only for one copy of it, as the app scheme
// pays for decoding a stored file, and none for making the pattern.
const Bytes& answer_bytes() {
  static const Bytes bytes = [] {
    Bytes made(kAnswerBytes);
    for (std::size_t i = 0; i < made.size(); ++i) made[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return made;
  }();
  return bytes;
}

Result<BinaryReply> bench_bytes(CommandContext&, const NoArgs&) {
  return BinaryReply{Bytes(answer_bytes())};
}

constexpr CommandSpec kBenchCommands[] = {{"bench_bytes", RunMode::Task, run_command<bench_bytes>}};

// The same answer stream with reads of up to 64 KiB, to show what the 4,000-byte limit buys.
void serve_in_large_reads(WebKitURISchemeRequest* request, gpointer) {
  auto stream = GObjectRef<GInputStream>::adopt(answer_stream_new(Bytes(answer_bytes()), 64 * 1024));
  auto response = GObjectRef<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(kAnswerBytes)));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", "application/octet-stream");
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "app://localhost");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Each variant is fetched once to warm up, then kRounds times, the variants taking turns so that a busy
// machine slows all of them alike. Times in milliseconds.
constexpr char kMeasure[] = R"js(
  const variants = {
    "ipc scheme, command answer, 4,000-byte reads": () => window.__CVA_IPC__.invoke("bench_bytes"),
    "app scheme, static file, 4,000-byte reads": () => fetch("app://localhost/bytes.bin").then((r) => r.arrayBuffer()),
    "static file, 64 KiB reads": () => fetch("large://localhost/bytes.bin").then((r) => r.arrayBuffer()),
  };
  const times = {};
  for (const [name, load] of Object.entries(variants)) {
    const first = await load();
    if (first.byteLength !== length) throw new Error(name + ": got " + first.byteLength + " bytes");
    times[name] = [];
  }
  for (let i = 0; i < rounds; ++i) {
    for (const [name, load] of Object.entries(variants)) {
      const start = performance.now();
      await load();
      times[name].push(performance.now() - start);
    }
  }
  const results = {};
  for (const [name, list] of Object.entries(times)) {
    list.sort((a, b) => a - b);
    results[name] = { median: list[list.length >> 1], min: list[0], max: list[list.length - 1] };
  }
  return JSON.stringify(results);
)js";

void print_results(const nlohmann::json& results) {
  std::printf("8 MiB answer, %d rounds each, milliseconds (MiB/s at the median)\n", kRounds);
  std::printf("%-46s %8s %8s %8s %8s\n", "variant", "median", "min", "max", "MiB/s");
  for (const auto& [name, times] : results.items()) {
    const double median = times["median"];
    std::printf("%-46s %8.1f %8.1f %8.1f %8.0f\n", name.c_str(), median, times["min"].get<double>(),
                times["max"].get<double>(), 8.0 / (median / 1000.0));
  }
}

int run_bench() {
  GlibMainThread main;
  gtk_init(nullptr, nullptr);
  AppState state;
  WorkerPool workers(8);
  CommandContext commands{.state = state, .main = main, .workers = workers, .env = process_environment()};

  (void)answer_bytes();
  const std::string page = "<!doctype html><title>bench</title>";
  AppScheme app_scheme([&page](std::string_view path) -> std::optional<ServedAsset> {
    if (path == "/bytes.bin")
      return ServedAsset{path, Bytes(answer_bytes()), "application/octet-stream", std::nullopt};
    return ServedAsset{path, Bytes(page.begin(), page.end()), "text/html", std::nullopt};
  });
  auto context = make_private_web_context("org.halvreth.corvaneai.bench", true);
  app_scheme.register_on(context.get());
  webkit_web_context_register_uri_scheme(context.get(), "large", serve_in_large_reads, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(
      webkit_web_context_get_security_manager(context.get()), "large");

  bench::TransportView transport(context.get(), main, workers, commands, kBenchCommands);

  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert_value(&arguments, "length", g_variant_new_double(static_cast<double>(kAnswerBytes)));
  g_variant_dict_insert_value(&arguments, "rounds", g_variant_new_int32(kRounds));
  return bench::measure_in_window(transport.view(), {kMeasure, g_variant_dict_end(&arguments), print_results});
}

}  // namespace
}  // namespace cva

int main() {
  return cva::run_bench();
}
