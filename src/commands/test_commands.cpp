#include "commands/test_commands.h"

#if CVA_TEST_BUILD

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "config/permissions.h"

namespace cva {
namespace {

constexpr std::size_t kMaxTestBytes = 64u << 20;
constexpr std::uint32_t kMaxTestMessages = 10000;
constexpr std::uint32_t kMaxTestSleepMs = 5000;

struct EchoArgs {
  Json value;
  static EchoArgs read(ArgReader& r) { return {r.any("value")}; }
};

Result<Json> test_echo(CommandContext&, const EchoArgs& args) {
  return args.value;
}

struct RawArgs {
  std::optional<Bytes> body;
  static RawArgs read(ArgReader& r) { return {r.take_raw_body()}; }
};

Result<BinaryReply> test_echo_bytes(CommandContext&, const RawArgs& args) {
  if (!args.body) return AppError::not_allowed();
  return BinaryReply{*args.body};
}

struct LengthArgs {
  std::uint64_t length;
  static LengthArgs read(ArgReader& r) { return {r.integer<std::uint64_t>("length")}; }
};

// Byte i is (i * 7 + i / 251) mod 256: every byte value occurs and a lost or doubled piece shows.
Result<BinaryReply> test_bytes(CommandContext&, const LengthArgs& args) {
  if (args.length > kMaxTestBytes) return AppError::not_allowed();
  Bytes bytes(args.length);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return BinaryReply{std::move(bytes)};
}

std::atomic<std::uint64_t> g_calls{0};

// Counts its calls, so a test sees whether a refused call ran after all.
Result<std::uint64_t> test_count(CommandContext&, const NoArgs&) {
  return ++g_calls;
}

struct ProgressArgs {
  std::uint32_t count;
  ProgressChannel on_progress;
  static ProgressArgs read(ArgReader& r) {
    return {r.integer<std::uint32_t>("count"), r.channel("onProgress")};
  }
};

Result<std::string> test_progress(CommandContext&, const ProgressArgs& args) {
  if (args.count > kMaxTestMessages) return AppError::not_allowed();
  for (std::uint32_t i = 0; i < args.count; ++i) args.on_progress.send({{"index", i}});
  return std::string("done");
}

struct SleepArgs {
  std::uint32_t ms;
  static SleepArgs read(ArgReader& r) { return {r.integer<std::uint32_t>("ms")}; }
};

// Answers late, so a test can take the page away before the reply.
Result<void> test_sleep(CommandContext&, const SleepArgs& args) {
  if (args.ms > kMaxTestSleepMs) return AppError::not_allowed();
  std::this_thread::sleep_for(std::chrono::milliseconds(args.ms));
  return {};
}

struct LateMessageArgs {
  std::uint32_t ms;
  ProgressChannel on_progress;
  static LateMessageArgs read(ArgReader& r) { return {r.integer<std::uint32_t>("ms"), r.channel("onProgress")}; }
};

// Sends one channel message after a while, so a test can replace the page before it arrives.
Result<std::string> test_late_message(CommandContext&, const LateMessageArgs& args) {
  if (args.ms > kMaxTestSleepMs) return AppError::not_allowed();
  std::this_thread::sleep_for(std::chrono::milliseconds(args.ms));
  args.on_progress.send({{"late", true}});
  return std::string("done");
}

constexpr CommandSpec kTestCommands[] = {
    {"test_echo", RunMode::Task, run_command<test_echo>},
    {"test_echo_bytes", RunMode::Task, run_command<test_echo_bytes>},
    {"test_bytes", RunMode::Task, run_command<test_bytes>},
    {"test_count", RunMode::Task, run_command<test_count>},
    {"test_progress", RunMode::Task, run_command<test_progress>},
    {"test_sleep", RunMode::Task, run_command<test_sleep>},
    {"test_late_message", RunMode::Task, run_command<test_late_message>},
};

}  // namespace

std::span<const CommandSpec> test_command_table() {
  return kTestCommands;
}

bool is_test_call_permitted(std::string_view command, std::string_view window_label,
                            std::string_view origin) {
  if (origin != kLocalOrigin || window_label != kMainWindowLabel) return false;
  const bool in_table = std::any_of(std::begin(kTestCommands), std::end(kTestCommands),
                                    [&](const CommandSpec& spec) { return spec.name == command; });
  return in_table || std::find(std::begin(kTestShellCommands), std::end(kTestShellCommands), command) !=
                         std::end(kTestShellCommands);
}

}  // namespace cva

#endif
