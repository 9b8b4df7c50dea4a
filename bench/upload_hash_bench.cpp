// upload_hash through the command layer against `openssl dgst -sha256` and `sha256sum`, all on one 1 GiB file
// in one run. bench/upload_hash_bench.sh runs it and prints the ratios.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>

#include "support/command_harness.h"

namespace cva {
namespace {

namespace fs = std::filesystem;

const fs::path kFile = "/tmp/cva-upload-hash-bench.pdf";
constexpr std::uint64_t kFileBytes = 1ull << 30;

// Random content, made once and left for later runs; the script removes it.
bool ensure_file() {
  std::error_code ec;
  if (fs::file_size(kFile, ec) == kFileBytes) return true;
  std::ofstream out(kFile, std::ios::binary | std::ios::trunc);
  Bytes block(1 << 20);
  for (std::uint64_t written = 0; written < kFileBytes; written += block.size()) {
    random_bytes(block);
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
  }
  return static_cast<bool>(out.flush());
}

class PickTheBenchFile final : public Dialogs {
 public:
  std::optional<fs::path> pick_file(const FileFilter&) override { return kFile; }
  std::optional<fs::path> save_file(const fs::path&, const std::string&, const FileFilter&) override {
    return std::nullopt;
  }
  bool confirm_replace(const fs::path&) override { return false; }
};

void BM_UploadHashCommand(benchmark::State& state) {
  if (!ensure_file()) return state.SkipWithError("cannot write the bench file");
  test::CommandHarness harness;
  harness.ctx.dialogs = std::make_shared<PickTheBenchFile>();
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
  if (!ensure_file()) return state.SkipWithError("cannot write the bench file");
  const std::string command = std::string(tool) + " '" + kFile.string() + "' >/dev/null";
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
