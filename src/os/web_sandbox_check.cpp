#include "os/web_sandbox_check.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>

extern char** environ;

namespace cva {
namespace {

// Enough of bubblewrap's own complaint to say why it could not start.
constexpr std::size_t kMaxTrialMessageBytes = 512;

std::string first_line(std::string text) {
  if (auto end = text.find('\n'); end != std::string::npos) text.resize(end);
  return text;
}

std::string read_bounded(int fd) {
  std::string text;
  std::array<char, 256> chunk{};
  while (text.size() < kMaxTrialMessageBytes) {
    const ssize_t got = ::read(fd, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(chunk.data(), static_cast<std::size_t>(got));
  }
  return text;
}

}  // namespace

WebSandboxCheck::WebSandboxCheck(const WebSandboxTools& tools) {
  for (const auto& [tool, name] :
       {std::pair{&tools.bubblewrap, "bubblewrap"}, {&tools.dbus_proxy, "xdg-dbus-proxy"}}) {
    if (::access(tool->c_str(), X_OK) != 0) {
      missing_ = std::string(name) + " (" + tool->string() + " is not installed)";
      return;
    }
  }
  std::array<int, 2> pipe{};
  if (::pipe2(pipe.data(), O_CLOEXEC) != 0) {
    missing_ = "a pipe to try bubblewrap";
    return;
  }
  UniqueFd read_end(pipe[0]);
  UniqueFd write_end(pipe[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, write_end.get(), STDERR_FILENO);
  // The namespaces the web processes get, around a program that does nothing.
  const std::string bubblewrap = tools.bubblewrap.string();
  std::array<const char*, 9> argv = {
      bubblewrap.c_str(), "--unshare-all", "--die-with-parent", "--ro-bind", "/", "/", "--",
      "/bin/true",        nullptr};
  const int spawned = ::posix_spawn(&trial_, bubblewrap.c_str(), &actions, nullptr,
                                    const_cast<char* const*>(argv.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    trial_ = -1;
    missing_ = "bubblewrap (" + bubblewrap + " cannot be started)";
    return;
  }
  trial_errors_ = std::move(read_end);
}

WebSandboxCheck::~WebSandboxCheck() {
  (void)missing();
}

std::optional<std::string> WebSandboxCheck::missing() {
  if (trial_ < 0) return missing_;
  const std::string said = first_line(read_bounded(trial_errors_.get()));
  trial_errors_.reset();
  int status = 0;
  while (::waitpid(trial_, &status, 0) < 0 && errno == EINTR) {
  }
  trial_ = -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    missing_ = "user namespaces, and bubblewrap cannot make its namespaces here";
    if (!said.empty()) *missing_ += " (" + said + ")";
  }
  return missing_;
}

}  // namespace cva
