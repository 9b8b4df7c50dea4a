// upload_hash through the command layer against `openssl dgst -sha256` and `sha256sum`, all on one 1 GiB file
// in one run. bench/upload_hash_bench.sh runs it and prints the ratios.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/command_harness.h"

namespace cva {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kFileBytes = 1ull << 30;

// The bench file's folder and name, fixed once made, for the removal at exit or on a signal.
std::string g_folder;
std::string g_file;

void remove_bench_file() {
  ::unlink(g_file.c_str());
  ::rmdir(g_folder.c_str());
}

extern "C" void remove_bench_file_on_signal(int signal) {
  remove_bench_file();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Random content in a folder of this process's own below the temporary folder, made on first use and removed
// when the process ends, by exit or by an interrupting signal.
const fs::path* bench_file() {
  static const bool made = [] {
    std::string pattern = (fs::temp_directory_path() / "cva-upload-hash-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return false;
    g_folder = pattern;
    g_file = (fs::path(pattern) / "bench.pdf").string();
    std::atexit(remove_bench_file);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, remove_bench_file_on_signal);
    std::ofstream out(g_file, std::ios::binary | std::ios::trunc);
    Bytes block(1 << 20);
    for (std::uint64_t written = 0; written < kFileBytes; written += block.size()) {
      random_bytes(block);
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
    }
    return static_cast<bool>(out.flush());
  }();
  static const fs::path file = g_file;
  return made ? &file : nullptr;
}

class PickTheBenchFile final : public Dialogs {
 public:
  explicit PickTheBenchFile(fs::path file) : file_(std::move(file)) {}
  std::optional<fs::path> pick_file(const FileFilter&) override { return file_; }
  std::optional<fs::path> save_file(const fs::path&, const std::string&, const FileFilter&) override {
    return std::nullopt;
  }
  bool confirm_replace(const fs::path&) override { return false; }

 private:
  fs::path file_;
};

void BM_UploadHashCommand(benchmark::State& state) {
  const fs::path* file = bench_file();
  if (!file) return state.SkipWithError("cannot write the bench file");
  test::CommandHarness harness;
  harness.ctx.dialogs = std::make_shared<PickTheBenchFile>(*file);
  const CommandReply pick = harness.call_and_wait("upload_pick", {{"extensions", {"pdf"}}});
  if (!pick.value.is_object() || !pick.value["handle"].is_string()) return state.SkipWithError("pick failed");
  const std::string handle = pick.value["handle"];
  for (auto _ : state) {
    const CommandReply reply =
        harness.call_and_wait("upload_hash", {{"handle", handle}, {"onProgress", test::channel_arg(1)}});
    if (reply.kind != CommandReply::Kind::Value) return state.SkipWithError("hash failed");
    harness.events.clear();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}

void BM_PeerTool(benchmark::State& state, const char* tool) {
  const fs::path* file = bench_file();
  if (!file) return state.SkipWithError("cannot write the bench file");
  const std::string command = std::string(tool) + " '" + file->string() + "' >/dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) return state.SkipWithError("peer tool failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}

BENCHMARK(BM_UploadHashCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_PeerTool, openssl_dgst, "openssl dgst -sha256")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_PeerTool, sha256sum, "sha256sum")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
}  // namespace cva
