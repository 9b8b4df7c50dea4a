#include "commands/test_start_options.h"

#if CVA_TEST_BUILD

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string_view>

#include "os/http_reach.h"

namespace cva {
namespace {

struct FlagValue {
  std::optional<std::string> value;
  std::optional<std::string> problem;
};

FlagValue flag_value(const std::vector<std::string>& args, std::string_view flag) {
  FlagValue found;
  for (const auto& arg : args) {
    if (arg.compare(0, flag.size(), flag) != 0) continue;
    if (found.value) return {std::nullopt, std::string(flag) + " may be given once"};
    found.value = arg.substr(flag.size());
    if (found.value->empty()) return {std::nullopt, std::string(flag) + " needs a value after the ="};
  }
  return found;
}

// One line per address, appended in one write so a reader never sees half of one.
bool append_line(const std::string& file, const std::string& line) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::string text = line + "\n";
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return ::close(fd) == 0 && written;
}

}  // namespace

std::optional<std::string> apply_test_start_options(CommandContext& ctx,
                                                    const std::vector<std::string>& args) {
  const FlagValue ca = flag_value(args, kTestHttpCaFlag);
  const FlagValue connect_to = flag_value(args, kTestHttpConnectToFlag);
  const FlagValue opened = flag_value(args, kTestOpenedUriFileFlag);
  for (const FlagValue* found : {&ca, &connect_to, &opened}) {
    if (found->problem) return found->problem;
  }
  if (ca.value.has_value() != connect_to.value.has_value()) {
    return std::string(kTestHttpCaFlag) + " and " + kTestHttpConnectToFlag + " go together";
  }
  if (ca.value)
    ctx.provision_http_options = std::make_shared<HttpReach>(HttpReach{*ca.value, {*connect_to.value}});
  if (opened.value) {
    ctx.open_uri = [file = *opened.value](const std::string& uri) { return append_line(file, uri); };
  }
  return std::nullopt;
}

}  // namespace cva

#endif
