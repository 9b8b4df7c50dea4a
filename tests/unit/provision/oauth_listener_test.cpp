/*
 * Runs the loopback listener that waits for the OAuth redirect, with real sockets and a small
 * blocking client. One part checks how a port is chosen, using a binder that reports made-up port
 * numbers. The others start the listener on a worker thread, talk to it from the test thread and
 * read its result from a future. A shared atomic flag asks the worker to stop, and tear-down
 * always sets it before waiting.
 */
#include "provision/oauth_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

namespace cva {
namespace {

using namespace std::chrono_literals;
constexpr std::string_view kState = "50001.state-text";

// One request as a browser sends it; the whole answer until the listener closes.
std::string ask(std::uint16_t port, const std::string& request) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  // This text cannot be mistaken for an HTTP answer, so a test can compare with it to show that
  // the port no longer listens.
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return "no connection";
  ::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  char piece[4096];
  // Reads until the other side closes or fails. It relies on the listener closing each connection
  // after its answer; otherwise the call would not return.
  for (ssize_t n; (n = ::recv(fd.get(), piece, sizeof piece, 0)) > 0;) answer.append(piece, static_cast<std::size_t>(n));
  return answer;
}

// Without a line end, find gives npos and the whole text comes back, so "no connection" stays
// readable in a failure.
std::string status_line(const std::string& answer) {
  return answer.substr(0, answer.find("\r\n"));
}

// Asking for the flags of a closed descriptor fails, and the question does not change an open one.
bool is_open(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

TEST(OAuthListener, PortsBelowTheDynamicRangeAreHeldWhileAnotherIsTriedAndClosedAfterwards) {
  // With 5 the fifth port is accepted; with -1 none ever is, and the search must give up after 20
  // tries.
  for (const int accepted_at : {5, -1}) {
    std::vector<int> fds;
    int calls = 0;
    auto opened = open_oauth_listener([&]() -> Result<LoopbackListener> {
      // Rejected sockets have to stay open during the search, so that the system cannot hand out
      // the same port again.
      for (int fd : fds) EXPECT_TRUE(is_open(fd)) << "a rejected socket was closed early";
      auto listener = bind_loopback_listener();
      if (!listener) return listener.error();
      // Only the number is noted; the socket itself stays owned by the listener that is returned.
      fds.push_back(listener->socket.get());
      // The socket is real, but its port is overwritten: 49151 is the last one refused and 49152
      // the first one accepted.
      listener->port = ++calls == accepted_at ? 49152 : 49151;
      return listener;
    });
    if (accepted_at > 0) {
      ASSERT_TRUE(opened);
      EXPECT_EQ(opened->port, 49152);
      EXPECT_EQ(calls, accepted_at);
      // The last socket is the accepted one, still owned by opened, so it is left out of the check
      // that the others are closed.
      fds.pop_back();
    } else {
      ASSERT_FALSE(opened);
      EXPECT_EQ(opened.error(), AppError::internal());
      EXPECT_EQ(calls, 20);
    }
    for (int fd : fds) EXPECT_FALSE(is_open(fd));
  }
  auto real = open_oauth_listener();
  ASSERT_TRUE(real);
  EXPECT_GE(real->port, 49152);
}

class ListenerRun : public ::testing::Test {
 protected:
  void start(std::chrono::milliseconds wait = kOAuthCallbackWait) {
    auto listener = open_oauth_listener();
    ASSERT_TRUE(listener);
    port_ = listener->port;
    // The port is saved before the listener is moved into the lambda, which is mutable so that it
    // can move it on. The flag is reached through this, since the worker must see later changes to
    // it.
    result_ = std::async(std::launch::async, [this, wait, l = std::move(*listener)]() mutable {
      return run_oauth_callback_listener(std::move(l), kState, cancel_, wait);
    });
  }
  // The flag is set before the wait, or a listener that is still waiting would hold up the end of
  // the test. After get() the future is no longer valid and there is nothing to wait for.
  void TearDown() override {
    cancel_ = true;
    if (result_.valid()) result_.wait();
  }

  std::atomic<bool> cancel_{false};
  std::uint16_t port_ = 0;
  // Declared last and so destroyed first: a future from std::async blocks in its destructor until
  // the worker ends, while the flag the worker reads still exists.
  std::future<Result<SecretString>> result_;
};

TEST_F(ListenerRun, BadRequestsGet400AndTheWaitGoesOnUntilTheCodeComes) {
  start();
  std::string head_without_end = "GET /oauth/callback?state=50001.state-text&code=x HTTP/1.1\r\nX: ";
  head_without_end.resize(8193, 'a');  // exactly as much as a head may be read without ending
  for (const std::string& bad : {std::string("GET /oauth/callback?state=wrong&code=x HTTP/1.1\r\n\r\n"),
                                 std::string("GET /oauth/callback?state=50001.state-text HTTP/1.1\r\n\r\n"),
                                 std::string("GET /oauth/callback HTTP/1.1\r\n\r\n")}) {
    const std::string answer = ask(port_, bad);
    EXPECT_EQ(status_line(answer), "HTTP/1.1 400 Bad Request") << bad.substr(0, 60);
    EXPECT_TRUE(answer.ends_with("\r\n\r\nBad request."));
    // Still running: a bad request is answered but does not end the wait.
    EXPECT_EQ(result_.wait_for(0ms), std::future_status::timeout);
  }
  // Refused at the limit itself, well before the two-second receive time-out would refuse it.
  const auto sent = std::chrono::steady_clock::now();
  EXPECT_EQ(status_line(ask(port_, head_without_end)), "HTTP/1.1 400 Bad Request");
  EXPECT_LT(std::chrono::steady_clock::now() - sent, 1s);

  const std::string answer = ask(port_, "GET /oauth/callback?state=50001.state-text&code=the%2Bcode HTTP/1.1\r\n\r\n");
  EXPECT_EQ(status_line(answer), "HTTP/1.1 200 OK");
  auto code = result_.get();
  ASSERT_TRUE(code);
  EXPECT_EQ(code->view(), "the+code");
  // get() returned only after the worker had finished and its listener was gone, so a new
  // connection must fail.
  EXPECT_EQ(ask(port_, "GET / HTTP/1.1\r\n\r\n"), "no connection");
}

TEST_F(ListenerRun, AProviderErrorEndsTheWaitAsCancelledAfterTheClosingPage) {
  start();
  EXPECT_EQ(status_line(ask(port_, "GET /oauth/callback?error=access_denied&state=50001.state-text HTTP/1.1\r\n\r\n")),
            "HTTP/1.1 200 OK");
  auto result = result_.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), AppError::cancelled());
}

TEST_F(ListenerRun, ACancelIsNoticedWithinOnePoll) {
  start();
  // Longer than one poll of 200 ms, so the listener has gone round at least once without ending by
  // itself.
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(result_.wait_for(0ms), std::future_status::timeout);
  // Taken before the flag is set, so the measured time covers the whole delay.
  const auto cancelled_at = std::chrono::steady_clock::now();
  cancel_ = true;
  auto result = result_.get();
  const auto took = std::chrono::steady_clock::now() - cancelled_at;
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), AppError::cancelled());
  // One poll of 200 ms, and a little for the thread to be scheduled on a busy machine.
  EXPECT_LT(took, kOAuthListenerPoll + 100ms);
}

TEST_F(ListenerRun, ASetFlagOrAnEndedWaitIsCancelled) {
  // Set before the start, the flag must end the run within 100 ms, which is less than one poll.
  cancel_ = true;
  start();
  ASSERT_EQ(result_.wait_for(100ms), std::future_status::ready);
  EXPECT_EQ(result_.get().error(), AppError::cancelled());

  // The first run has ended with get(), so the flag can be cleared and the fixture started again.
  cancel_ = false;
  const auto started = std::chrono::steady_clock::now();
  start(300ms);
  auto result = result_.get();
  EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), AppError::cancelled());
}

}  // namespace
}  // namespace cva
