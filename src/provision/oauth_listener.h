#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

#include "core/app_error.h"
#include "core/secret.h"
#include "core/unique_fd.h"

namespace cva {

// Ports below this are never used: they may belong to services a user runs.
inline constexpr std::uint16_t kLowestOAuthListenerPort = 49152;
inline constexpr int kMaxRejectedOAuthListenerPorts = 20;
inline constexpr std::chrono::seconds kOAuthCallbackWait{600};
inline constexpr std::chrono::milliseconds kOAuthListenerPoll{200};

struct LoopbackListener {
  UniqueFd socket;
  std::uint16_t port = 0;
};

// One IPv4 stream socket listening on 127.0.0.1 at a port the system chooses; "INTERNAL" on any failure.
Result<LoopbackListener> bind_loopback_listener();

// A listener on a port of at least kLowestOAuthListenerPort. A rejected socket stays open while the next is
// bound, so the system hands out another port; after kMaxRejectedOAuthListenerPorts of them, "INTERNAL".
Result<LoopbackListener> open_oauth_listener(const std::function<Result<LoopbackListener>()>& bind =
                                                 bind_loopback_listener);

// Waits for the browser's return: the authorisation code, or "CANCELLED" when `cancel` is set (noticed within
// kOAuthListenerPoll), the wait runs out or the provider answered with an error. Requests that are not the
// expected callback get 400 and the wait goes on. The listener is closed on every way out.
Result<SecretString> run_oauth_callback_listener(LoopbackListener listener, std::string_view expected_state,
                                                 const std::atomic<bool>& cancel,
                                                 std::chrono::milliseconds wait = kOAuthCallbackWait);

}  // namespace cva
