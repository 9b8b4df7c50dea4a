/*
 * Runs the local HTTP endpoint to which the browser returns after sign-in. A loopback socket is
 * bound on a high port, and an accept loop then serves one connection at a time: read the request
 * head, let the callback parser judge it, send the answer. A code or a provider error ends the
 * loop, while a bad request leaves it waiting for the next connection. The listening socket is
 * non-blocking so that the loop can watch the deadline and the cancel flag; accepted connections
 * are blocking with time-outs.
 */
#include "provision/oauth_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "provision/oauth_callback.h"

namespace cva {
namespace {

constexpr int kListenBacklog = 128;
constexpr std::size_t kReadPiece = 1024;
constexpr std::size_t kMaxRequestHead = 8193;
constexpr int kConnectionTimeoutMs = 2000;

bool set_nonblocking(int fd, bool on) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  return ::fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) == 0;
}

void set_timeouts(int fd) {
  // Splits milliseconds into seconds and microseconds: 2000 gives 2 and 0, and 2500 would give 2
  // and 500000.
  const timeval timeout{kConnectionTimeoutMs / 1000, (kConnectionTimeoutMs % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

// Searches everything received so far, not just the newest piece, so a blank line split between
// two reads is still found.
bool holds_end_of_head(const SecretBytes& buffer) {
  const std::string_view text(reinterpret_cast<const char*>(buffer.data()), buffer.size());
  return text.find("\r\n\r\n") != std::string_view::npos;
}

// The request as far as it came; nothing when it is bad before parsing (too long a head, a receive error or
// the time-out).
bool read_request(int fd, SecretBytes& buffer) {
  std::uint8_t piece[kReadPiece];
  while (true) {
    const ssize_t n = ::recv(fd, piece, sizeof piece, 0);
    // A peer that closes early is not an error here; the parser decides whether what arrived is
    // enough.
    if (n == 0) break;
    if (n < 0) {
      // An interrupted call is repeated. An expired receive time-out also arrives as a negative
      // result and ends the read as failed.
      if (errno == EINTR) continue;
      secure_zero(piece, sizeof piece);
      return errno == ECONNRESET;  // a peer that reset the connection has said all it will
    }
    buffer.append(std::span<const std::uint8_t>(piece, static_cast<std::size_t>(n)));
    if (holds_end_of_head(buffer)) break;
    // Tested after the search for the end of the head, so a head completed by the latest piece is
    // accepted. Without an end, eight full pieces make 8192 bytes and reading goes on; one more
    // byte reaches the limit.
    if (buffer.size() >= kMaxRequestHead) {
      secure_zero(piece, sizeof piece);
      return false;
    }
  }
  secure_zero(piece, sizeof piece);
  return true;
}

// MSG_NOSIGNAL: a browser that has gone must not end the process with SIGPIPE.
void send_all(int fd, std::string_view bytes) {
  // send may take only part of the bytes, so the rest is offered again. A failure is not reported:
  // the outcome is already decided and holds even if the browser never sees the page.
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

OAuthCallback serve_connection(UniqueFd connection, std::string_view expected_state) {
  // Blocking mode is what makes the time-outs set next take effect, since a non-blocking recv
  // would return at once.
  set_nonblocking(connection.get(), false);
  set_timeouts(connection.get());
  OAuthCallback outcome;
  {
    // The block ends the buffer's life before the answer goes out, so the raw request with its
    // code is not kept while sending. If reading failed, `outcome` keeps its default and the
    // browser gets the 400 answer.
    SecretBytes buffer;
    if (read_request(connection.get(), buffer)) {
      outcome = parse_oauth_callback(
          std::string_view(reinterpret_cast<const char*>(buffer.data()), buffer.size()), expected_state);
    }
  }
  send_all(connection.get(), oauth_callback_answer(outcome.kind));
  ::shutdown(connection.get(), SHUT_WR);
  return outcome;
}

}  // namespace

Result<LoopbackListener> bind_loopback_listener() {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.ok()) return AppError::internal();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 asks the system to choose; getsockname below reads the choice back in network byte
  // order.
  address.sin_port = 0;
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return AppError::internal();
  if (::listen(fd.get(), kListenBacklog) != 0) return AppError::internal();
  socklen_t length = sizeof address;
  if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) return AppError::internal();
  return LoopbackListener{std::move(fd), ntohs(address.sin_port)};
}

Result<LoopbackListener> open_oauth_listener(const std::function<Result<LoopbackListener>()>& bind) {
  std::vector<LoopbackListener> rejected;  // closed when this returns
  while (rejected.size() < static_cast<std::size_t>(kMaxRejectedOAuthListenerPorts)) {
    // A bind error ends the search at once; only a port that is too low leads to another try. If
    // 40000 comes first and 50000 second, the first socket is held until the second is returned.
    auto listener = bind();
    if (!listener) return listener.error();
    if (listener->port >= kLowestOAuthListenerPort) return listener;
    rejected.push_back(std::move(*listener));
  }
  return AppError::internal();
}

Result<SecretString> run_oauth_callback_listener(LoopbackListener listener, std::string_view expected_state,
                                                 const std::atomic<bool>& cancel, std::chrono::milliseconds wait) {
  if (!set_nonblocking(listener.socket.get(), true)) return AppError::internal();
  // A steady clock keeps the length of the wait independent of changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  if (cancel.load()) return AppError::cancelled();
  while (std::chrono::steady_clock::now() < deadline) {
    sockaddr_storage peer{};
    socklen_t peer_length = sizeof peer;
    UniqueFd connection(
        ::accept4(listener.socket.get(), reinterpret_cast<sockaddr*>(&peer), &peer_length, SOCK_CLOEXEC));
    if (!connection.ok()) {
      // Waiting on the socket rather than sleeping answers a browser at once; the flag is still read at least
      // every kOAuthListenerPoll.
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // The wait is the smaller of the time left and the poll interval: 30 seconds left waits 200
      // ms, 150 ms left waits 150. The lower bound matters because poll takes a negative time-out
      // as no limit at all.
      pollfd readable{listener.socket.get(), POLLIN, 0};
      ::poll(&readable, 1, static_cast<int>(std::clamp(left, std::chrono::milliseconds(0), kOAuthListenerPoll).count()));
      if (cancel.load()) return AppError::cancelled();
      continue;
    }
    if (peer.ss_family != AF_INET && peer.ss_family != AF_INET6) continue;
    OAuthCallback outcome = serve_connection(std::move(connection), expected_state);
    switch (outcome.kind) {
      case OAuthCallback::Kind::code:
        return std::move(outcome.code);
      case OAuthCallback::Kind::provider_error:
        return AppError::cancelled();
      case OAuthCallback::Kind::bad_request:
        // While connections keep arriving, the loop may not reach the check after poll, so the
        // flag is read here as well.
        if (cancel.load()) return AppError::cancelled();
        break;
    }
  }
  return AppError::cancelled();
}

}  // namespace cva
