#include "os/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>
#include <thread>

namespace cva {
namespace {

using Json = nlohmann::json;

constexpr char kLockName[] = "instance.lock";
constexpr char kSocketName[] = "instance.sock";
// A first instance that holds the lock binds its socket at once; this only covers that instant.
constexpr auto kConnectPatience = std::chrono::seconds(3);
constexpr std::size_t kMaxActivationTokenBytes = 1024;

std::string system_error_text(std::string_view what) {
  return std::string(what) + ": " + std::strerror(errno);
}

Expected<sockaddr_un, std::string> socket_address(const std::filesystem::path& folder) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = (folder / kSocketName).string();
  if (path.size() >= sizeof(address.sun_path)) return std::string("instance socket path too long");
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// Launchers make tokens of printable ASCII; anything else is not one and goes no further.
bool is_activation_token(std::string_view token) {
  if (token.empty() || token.size() > kMaxActivationTokenBytes) return false;
  return std::all_of(token.begin(), token.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

}  // namespace

std::string launch_activation_token(const EnvLookup& env) {
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    auto token = env(name);
    if (token && is_activation_token(*token)) return *token;
  }
  return {};
}

std::string hand_over_text(const HandOver& message) {
  Json text{{"args", message.args}, {"cwd", message.cwd}};
  if (!message.activation_token.empty()) text["activationToken"] = message.activation_token;
  return text.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<HandOver> parse_hand_over(std::string_view text) {
  if (text.size() > kMaxHandOverBytes) return std::nullopt;
  const Json root = Json::parse(text, nullptr, false);
  if (!root.is_object()) return std::nullopt;
  auto args = root.find("args");
  auto cwd = root.find("cwd");
  if (args == root.end() || !args->is_array() || cwd == root.end() || !cwd->is_string()) return std::nullopt;
  HandOver message{{}, cwd->get<std::string>(), {}};
  if (auto token = root.find("activationToken"); token != root.end()) {
    if (!token->is_string() || !is_activation_token(token->get_ref<const std::string&>())) return std::nullopt;
    message.activation_token = token->get<std::string>();
  }
  for (const auto& arg : *args) {
    if (!arg.is_string()) return std::nullopt;
    message.args.push_back(arg.get<std::string>());
  }
  return message;
}

Expected<std::filesystem::path, std::string> private_runtime_folder(const EnvLookup& env,
                                                                    std::string_view identifier) {
  std::filesystem::path folder;
  auto runtime = env("XDG_RUNTIME_DIR");
  if (runtime && !runtime->empty() && std::filesystem::path(*runtime).is_absolute()) {
    folder = std::filesystem::path(*runtime) / identifier;
  } else {
    folder = std::filesystem::path("/tmp") / (std::string(identifier) + "-" + std::to_string(::getuid()));
  }
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return system_error_text("cannot create " + folder.string());
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return system_error_text("cannot inspect " + folder.string());
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
    return "the instance folder " + folder.string() + " is not a private folder of this user";
  }
  return folder;
}

Expected<std::optional<InstanceListener>, std::string> claim_single_instance(
    const std::filesystem::path& folder) {
  const auto lock_path = folder / kLockName;
  UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock.ok()) return system_error_text("cannot open " + lock_path.string());
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return std::optional<InstanceListener>();
    return system_error_text("cannot lock " + lock_path.string());
  }
  auto address = socket_address(folder);
  if (!address) return address.error();
  // Holding the lock, any socket file left here belongs to an instance that has ended.
  ::unlink(address->sun_path);
  UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket.ok()) return system_error_text("cannot create the instance socket");
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0 ||
      ::listen(socket.get(), 8) != 0) {
    return system_error_text("cannot listen on the instance socket");
  }
  return std::optional<InstanceListener>(InstanceListener{std::move(lock), std::move(socket)});
}

Expected<void, std::string> hand_over_to_running_instance(const std::filesystem::path& folder,
                                                          const HandOver& message) {
  auto address = socket_address(folder);
  if (!address) return address.error();
  const auto give_up = std::chrono::steady_clock::now() + kConnectPatience;
  for (;;) {
    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.ok()) return system_error_text("cannot create a socket");
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) == 0) {
      if (!send_all(socket.get(), hand_over_text(message))) return system_error_text("cannot hand over");
      return {};
    }
    if (std::chrono::steady_clock::now() >= give_up)
      return system_error_text("cannot reach the running instance");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::optional<UniqueFd> accept_same_user_peer(int listener) {
  UniqueFd peer(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
  if (!peer.ok()) return std::nullopt;
  ucred credentials{};
  socklen_t length = sizeof(credentials);
  if (::getsockopt(peer.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
      credentials.uid != ::getuid()) {
    return std::nullopt;
  }
  return peer;
}

}  // namespace cva
