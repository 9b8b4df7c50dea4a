/*
 * Exercises the way a second start of the program finds the first one and passes its arguments on.
 * A private folder under XDG_RUNTIME_DIR is the meeting point: the first claim on it owns a
 * listening socket, a later claim gets none, and the later process then sends a HandOver that the
 * owner accepts, reads to the end and parses. The launch token and the text format are checked on
 * their own.
 */
#include "os/single_instance.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "support/test_support.h"

namespace cva {
namespace {

namespace fs = std::filesystem;

// Collects text until the sender closes its end. Each wait lasts at most five seconds; on a
// time-out or a read error the part received so far is returned, so a stuck sender shows up as a
// failed parse and not as a hang.
std::string read_until_closed(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    pollfd waiting{fd, POLLIN, 0};
    if (::poll(&waiting, 1, 5000) <= 0) return text;
    const ssize_t n = ::read(fd, buffer, sizeof(buffer));
    if (n <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

TEST(SingleInstance, SecondClaimHandsOverToTheFirst) {
  test::TempDir dir;
  auto folder = private_runtime_folder(test::fake_environment({{"XDG_RUNTIME_DIR", dir.path().string()}}),
                                       "org.example.app");
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(*folder, dir.path() / "org.example.app");
  EXPECT_EQ(fs::status(*folder).permissions() & fs::perms::all, fs::perms::owner_all);

  auto first = claim_single_instance(*folder);
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(first->has_value());
  auto second = claim_single_instance(*folder);
  ASSERT_TRUE(second) << second.error();
  // Losing the claim is a success with an empty optional, not an error.
  EXPECT_FALSE(second->has_value());

  const HandOver message{{"corvane-ai", "--flag", "ünï"}, "/home/u", "launcher-42_TIME1234"};
  // Sending runs on its own thread because accepting and reading happen on this one.
  std::thread sender([&] { EXPECT_TRUE(hand_over_to_running_instance(*folder, message)); });
  pollfd waiting{(*first)->socket.get(), POLLIN, 0};
  ASSERT_EQ(::poll(&waiting, 1, 5000), 1);
  auto peer = accept_same_user_peer((*first)->socket.get());
  ASSERT_TRUE(peer);
  EXPECT_EQ(parse_hand_over(read_until_closed(peer->get())), message);
  sender.join();
}

TEST(SingleInstance, RefusesAFolderOthersMayEnter) {
  test::TempDir dir;
  fs::create_directory(dir / "org.example.app");
  ::chmod((dir / "org.example.app").c_str(), 0755);
  // Mode 0755 lets group and others enter, so an existing folder is refused, whether named
  // directly or through a link.
  auto env = test::fake_environment({{"XDG_RUNTIME_DIR", dir.path().string()}});
  EXPECT_FALSE(private_runtime_folder(env, "org.example.app"));
  fs::create_directory_symlink(dir / "org.example.app", dir / "linked");
  EXPECT_FALSE(private_runtime_folder(env, "linked"));
}

TEST(SingleInstance, ClaimsAgainAfterTheFirstEnds) {
  test::TempDir dir;
  {
    // The inner scope ends the first claim before the folder is claimed again.
    auto first = claim_single_instance(dir.path());
    ASSERT_TRUE(first && first->has_value());
  }
  auto again = claim_single_instance(dir.path());
  ASSERT_TRUE(again) << again.error();
  EXPECT_TRUE(again->has_value());
}

TEST(SingleInstance, TheLaunchTokenIsTheActivationTokenElseTheStartupId) {
  struct Case {
    std::map<std::string, std::string, std::less<>> env;
    std::string token;
  };
  // An activation token containing a space counts as unusable, so the startup id is taken instead.
  const Case kCases[] = {
      {{{"XDG_ACTIVATION_TOKEN", "wayland-1"}, {"DESKTOP_STARTUP_ID", "x11_TIME5"}}, "wayland-1"},
      {{{"DESKTOP_STARTUP_ID", "x11_TIME5"}}, "x11_TIME5"},
      {{{"XDG_ACTIVATION_TOKEN", "bad token"}, {"DESKTOP_STARTUP_ID", "x11_TIME5"}}, "x11_TIME5"},
      {{}, ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(launch_activation_token(test::fake_environment(c.env)), c.token);
}

TEST(SingleInstance, HandOverTextIsChecked) {
  // A left-out activationToken reads as empty, but one that is present must be a string without
  // spaces.
  EXPECT_EQ(parse_hand_over(R"({"args":["a"],"cwd":"/"})"), (HandOver{{"a"}, "/", ""}));
  EXPECT_EQ(parse_hand_over(R"({"args":[],"cwd":"/","activationToken":"t_TIME9"})"), (HandOver{{}, "/", "t_TIME9"}));
  EXPECT_EQ(parse_hand_over(R"({"args":[],"cwd":"/","activationToken":"two words"})"), std::nullopt);
  EXPECT_EQ(parse_hand_over(R"({"args":[],"cwd":"/","activationToken":7})"), std::nullopt);
  EXPECT_EQ(parse_hand_over(R"({"args":[1],"cwd":"/"})"), std::nullopt);
  EXPECT_EQ(parse_hand_over(R"({"args":[]})"), std::nullopt);
  EXPECT_EQ(parse_hand_over(std::string(kMaxHandOverBytes + 1, ' ')), std::nullopt);
}

}  // namespace
}  // namespace cva
