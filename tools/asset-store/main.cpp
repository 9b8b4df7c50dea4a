// Turns the page's build output into the C++ source of the embedded asset store and its stream file:
//   asset_store_generator --input DIR --function NAME --source OUT.cpp --streams OUT.bin
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "core/file_io.h"
#include "page_folder.h"
#include "store_model.h"
#include "store_source.h"

namespace {

using cva::asset_tool::tool_error;
using cva::asset_tool::ToolResult;

constexpr std::string_view kUsage =
    "usage: asset_store_generator --input DIR --function NAME --source OUT.cpp --streams OUT.bin";

ToolResult<std::map<std::string, std::string, std::less<>>> parse_options(int argc, char** argv) {
  std::map<std::string, std::string, std::less<>> options;
  for (int i = 1; i + 1 < argc; i += 2) options[argv[i]] = argv[i + 1];
  for (std::string_view name : {"--input", "--function", "--source", "--streams"}) {
    if (!options.contains(name)) return tool_error(std::string(kUsage));
  }
  if (argc % 2 == 0 || options.size() != 4) return tool_error(std::string(kUsage));
  return options;
}

ToolResult<void> write_output(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  if (auto written = cva::write_file_atomically(path, bytes); !written) {
    return tool_error(path.string() + ": " + written.error().message());
  }
  return {};
}

ToolResult<void> generate(int argc, char** argv) {
  auto options = parse_options(argc, argv);
  if (!options) return options.error();
  const auto& o = *options;
  // The source names the stream file by absolute path, so it builds from any folder.
  const std::filesystem::path streams_file = std::filesystem::absolute(o.find("--streams")->second);

  auto files = cva::asset_tool::read_page_folder(o.find("--input")->second);
  if (!files) return files.error();
  auto model = cva::asset_tool::build_store_model(*files);
  if (!model) return model.error();
  auto source = cva::asset_tool::store_source(*model, o.find("--function")->second, streams_file);
  if (!source) return source.error();

  // The stream file first: a source is never left naming streams that were not written.
  if (auto written = write_output(streams_file, model->streams); !written) return written;
  return write_output(o.find("--source")->second, cva::as_bytes(*source));
}

}  // namespace

int main(int argc, char** argv) {
  if (auto generated = generate(argc, argv); !generated) {
    std::fprintf(stderr, "asset-store: %s\n", generated.error().message.c_str());
    return 1;
  }
  return 0;
}
