#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/expected.h"
#include "core/unique_fd.h"
#include "os/environment.h"

namespace cva {

// What a second start hands to the first: its command line, working directory and the token its launcher
// gave it, with which the first may take the focus (empty when there is none).
struct HandOver {
  std::vector<std::string> args;
  std::string cwd;
  std::string activation_token;
  friend bool operator==(const HandOver&, const HandOver&) = default;
};

inline constexpr std::size_t kMaxHandOverBytes = 64 * 1024;

std::string hand_over_text(const HandOver& message);
// Malformed text, or an activation token that is not printable ASCII, is nothing.
std::optional<HandOver> parse_hand_over(std::string_view text);

// The start-up token this process was launched with: the Wayland activation token, else the X11 start-up
// notification id; empty when neither is set.
std::string launch_activation_token(const EnvLookup& env);

// "$XDG_RUNTIME_DIR/<identifier>", or "/tmp/<identifier>-<uid>" without one; created with mode 0700. Refused
// unless it is a real folder of this user that nobody else may enter, so no other user can stand in for the
// first instance.
Expected<std::filesystem::path, std::string> private_runtime_folder(const EnvLookup& env,
                                                                    std::string_view identifier);

// The first instance's end: the lock it holds for its whole life, and the socket later starts connect to.
struct InstanceListener {
  UniqueFd lock;
  UniqueFd socket;  // non-blocking
};

// The listener when this is the first instance; nothing when another instance holds the lock.
Expected<std::optional<InstanceListener>, std::string> claim_single_instance(
    const std::filesystem::path& folder);

// Sends the hand-over to the running instance, waiting a little while it may still be starting to listen.
Expected<void, std::string> hand_over_to_running_instance(const std::filesystem::path& folder,
                                                          const HandOver& message);

// Accepts one waiting connection; a peer of another user is closed at once and nothing is returned. The
// returned connection is non-blocking.
std::optional<UniqueFd> accept_same_user_peer(int listener);

}  // namespace cva
