/*
 * Decides at start whether another instance is already running and, if so, hands over this command
 * line and ends. Otherwise the main loop watches a listening socket; each accepted connection gets
 * a Peer that gathers bytes until the sender closes, and the parsed text then goes to the
 * callback. The watches hold a bare pointer to the plug-in, which must therefore outlive the loop
 * that serves them.
 */
#include "shell/single_instance.h"

#include <glib-unix.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "os/environment.h"
#include "os/single_instance.h"
#include "shell/main_window.h"
#include "shell/shell.h"

namespace cva {
namespace {

class SingleInstance final : public ShellPlugin {
 public:
  SingleInstance(std::string identifier, SecondStartCallback on_second_start)
      : identifier_(std::move(identifier)), on_second_start_(std::move(on_second_start)) {}

  StartVerdict start(Shell& shell) override {
    // Without a private folder there is no safe meeting point; the start goes on as the only instance.
    auto folder = private_runtime_folder(process_environment(), identifier_);
    if (!folder) return StartVerdict::Continue;
    // Three outcomes: an error lets the start go on alone, success without a value means another
    // instance holds the claim, and a listener makes this one the first.
    auto claim = claim_single_instance(*folder);
    if (!claim) return StartVerdict::Continue;
    if (!claim->has_value()) {
      std::error_code ec;
      // With an error code this does not throw, say when the folder was deleted; an empty path is
      // then handed over.
      const auto cwd = std::filesystem::current_path(ec);
      // Ends with 0 even if the first instance could not be reached: a second window must never open.
      (void)hand_over_to_running_instance(
          *folder, HandOver{shell.args(), ec ? std::string() : cwd.string(),
                            launch_activation_token(process_environment())});
      return StartVerdict::HandedOver;
    }
    shell_ = &shell;
    listener_ = std::move(**claim);
    // Only a running main loop serves this watch, so connections made during the rest of the start
    // wait until then.
    g_unix_fd_add(listener_.socket.get(), G_IO_IN, &SingleInstance::on_connection, this);
    return StartVerdict::Continue;
  }

  void window_created(MainWindow& window) override { window_ = &window; }
  // A hand-over that arrives after this finds null and leaves the closing window alone.
  void window_closing(MainWindow&) override { window_ = nullptr; }

 private:
  // Owned by its watch: the destroy callback deletes it once on_peer_readable returns
  // G_SOURCE_REMOVE, so no path there deletes it by hand.
  struct Peer {
    SingleInstance* owner;
    UniqueFd fd;
    std::string text;
  };

  static gboolean on_connection(gint listener, GIOCondition, gpointer self) {
    if (auto peer = accept_same_user_peer(listener)) {
      auto* reader = new Peer{static_cast<SingleInstance*>(self), std::move(*peer), {}};
      g_unix_fd_add_full(G_PRIORITY_DEFAULT, reader->fd.get(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP),
                         &SingleInstance::on_peer_readable, reader,
                         [](gpointer p) { delete static_cast<Peer*>(p); });
    }
    return G_SOURCE_CONTINUE;
  }

  static gboolean on_peer_readable(gint fd, GIOCondition, gpointer data) {
    auto* peer = static_cast<Peer*>(data);
    char buffer[4096];
    // Drains what has arrived; when nothing more is ready, the watch stays and the partial text
    // waits for the next call. 10000 bytes take at least three reads, such as 4096, 4096 and 1808.
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof(buffer));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return G_SOURCE_CONTINUE;
      if (n <= 0) break;
      peer->text.append(buffer, static_cast<std::size_t>(n));
      // Text over the limit is dropped unparsed.
      if (peer->text.size() > kMaxHandOverBytes) return G_SOURCE_REMOVE;
    }
    if (auto message = parse_hand_over(peer->text)) {
      // Set before the callback, so that a callback which raises the window finds the token there.
      if (peer->owner->window_) peer->owner->window_->expect_activation(std::move(message->activation_token));
      peer->owner->on_second_start_(*peer->owner->shell_, message->args, message->cwd);
    }
    return G_SOURCE_REMOVE;
  }

  std::string identifier_;
  SecondStartCallback on_second_start_;
  Shell* shell_ = nullptr;
  MainWindow* window_ = nullptr;
  InstanceListener listener_;
};

}  // namespace

std::shared_ptr<ShellPlugin> single_instance_plugin(std::string identifier,
                                                    SecondStartCallback on_second_start) {
  return std::make_shared<SingleInstance>(std::move(identifier), std::move(on_second_start));
}

}  // namespace cva
