// The `app` scheme's cost per request for the page's largest script (lookup and decompression from the
// embedded store), beside the brotli tool decoding the same stored stream, in one run.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "config/asset_store_embedded.h"
#include "core/file_io.h"

// Three benchmarks work on one script, chosen once by largest_script() and then shared. Each of
// them skips itself when there is no such script, prepares what it needs before its timed loop,
// and ends in label(), which gives the three the same text and byte count. The first goes through
// the asset store, the second calls the decoder directly, and the third starts a process for each
// iteration, so the differences between them show the cost of the store and of the process.
extern char** environ;

namespace cva {
namespace {

struct LargestScript {
  const AssetEntry* entry = nullptr;
  std::size_t plain_size = 0;
};

const LargestScript& largest_script() {
  // The first benchmark to ask decompresses every script here, before its timed loop starts; later
  // calls reuse the result.
  static const LargestScript largest = [] {
    LargestScript best;
    for (const AssetEntry& entry : embedded_assets().entries()) {
      if (!entry.path.ends_with(".js") && !entry.path.ends_with(".mjs")) continue;
      const auto plain = embedded_assets().plain_bytes(entry);
      // Only a strictly larger script replaces the best, so of sizes 300, 900 and 900 the second
      // is kept. A script that fails to decompress or is empty never wins, which can leave `entry`
      // null. The address is that of the store's entry, since the loop binds by reference.
      if (plain && plain->size() > best.plain_size) best = {&entry, plain->size()};
    }
    return best;
  }();
  return largest;
}

void label(benchmark::State& state, const LargestScript& script) {
  state.SetLabel(std::string(script.entry->path) + ", " + std::to_string(script.plain_size) + " bytes from " +
                 std::to_string(script.entry->stream_length));
  // Counts decompressed bytes, not stored ones: 10 iterations of a 2,000,000-byte script count as
  // 20,000,000.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * script.plain_size));
}

void BM_AssetStoreLookupAndDecompress(benchmark::State& state) {
  const LargestScript& script = largest_script();
  if (!script.entry) return state.SkipWithError("the page has no script");
  const std::string path(script.entry->path);
  for (auto _ : state) {
    auto plain = embedded_assets().get(path);
    benchmark::DoNotOptimize(plain);
  }
  label(state, script);
}
BENCHMARK(BM_AssetStoreLookupAndDecompress)->Unit(benchmark::kMillisecond)->UseRealTime();

// The decoder's floor: one call over the whole stream into a buffer of the right size.
void BM_BrotliLibraryOneCallSameStream(benchmark::State& state) {
  const LargestScript& script = largest_script();
  if (!script.entry) return state.SkipWithError("the page has no script");
  const auto stream = embedded_assets().stored_stream(*script.entry);
  Bytes plain(script.plain_size);
  for (auto _ : state) {
    // The decoder reads this as the buffer's capacity and overwrites it with the bytes written, so
    // it is set anew for each call.
    std::size_t size = plain.size();
    if (BrotliDecoderDecompress(stream.size(), stream.data(), &size, plain.data()) !=
        BROTLI_DECODER_RESULT_SUCCESS) {
      return state.SkipWithError("the stream does not decode");
    }
    benchmark::DoNotOptimize(plain.data());
  }
  label(state, script);
}
BENCHMARK(BM_BrotliLibraryOneCallSameStream)->Unit(benchmark::kMillisecond)->UseRealTime();

// `brotli -d -c` started once per request, reading the same stream from a file and writing to /dev/null.
void BM_BrotliCommandSameStream(benchmark::State& state) {
  const LargestScript& script = largest_script();
  if (!script.entry) return state.SkipWithError("the page has no script");
  const std::string stream_file =
      temp_sibling_path(std::filesystem::temp_directory_path() / "cva-bench.br").string();
  if (!write_new_file_synced(stream_file, embedded_assets().stored_stream(*script.entry))) {
    return state.SkipWithError("cannot write the stream file");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::string program = "brotli", decompress = "-d", to_stdout = "-c", input = stream_file;
  // The array points into the four strings above, which must stay alive and unchanged until the
  // last spawn.
  char* argv[] = {program.data(), decompress.data(), to_stdout.data(), input.data(), nullptr};
  for (auto _ : state) {
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, "brotli", &actions, nullptr, argv, environ) != 0 ||
        waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      // Leaves by break, not return, so that the spawn actions are destroyed and the stream file
      // is removed.
      state.SkipWithError("brotli -d failed");
      break;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  ::unlink(stream_file.c_str());
  label(state, script);
}
// Real time matters most here: the decoding happens in a child, whose processor time is not the
// benchmark's own.
BENCHMARK(BM_BrotliCommandSameStream)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace cva
