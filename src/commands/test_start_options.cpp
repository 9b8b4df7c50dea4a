#include "commands/test_start_options.h"

#if CVA_TEST_BUILD

#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include "core/start_flag.h"
#include "os/http_reach.h"

namespace cva {
namespace {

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
  auto ca = single_flag_value(args, kTestHttpCaFlag, "the CA file");
  if (!ca) return ca.error();
  auto connect_to = single_flag_value(args, kTestHttpConnectToFlag, "the mapping");
  if (!connect_to) return connect_to.error();
  auto opened = single_flag_value(args, kTestOpenedUriFileFlag, "the file");
  if (!opened) return opened.error();
  if (ca->has_value() != connect_to->has_value()) {
    return std::string(kTestHttpCaFlag) + " and " + kTestHttpConnectToFlag + " go together";
  }
  if (*ca) ctx.provision_http_options = std::make_shared<HttpReach>(HttpReach{**ca, {**connect_to}});
  if (*opened) {
    ctx.open_uri = [file = **opened](const std::string& uri) { return append_line(file, uri); };
  }
  return std::nullopt;
}

}  // namespace cva

#endif
