#include "commands/commands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "support/command_harness.h"

namespace cva {
namespace {

using namespace std::chrono_literals;

struct Counter {
  std::uint32_t total = 0;
};

// The test table's commands reach this state through a global, as real commands reach AppState.
Guarded<Counter>* g_counter = nullptr;
std::atomic<bool> g_release_task{false};
std::atomic<bool> g_task_running{false};

struct AddArgs {
  std::uint32_t amount;
  std::string label;
  static AddArgs read(ArgReader& r) { return {r.integer<std::uint32_t>("amount"), r.string("label")}; }
};

Result<std::uint32_t> add(CommandContext&, const AddArgs& args) {
  auto counter = lock_state(*g_counter);
  if (!counter) return counter.error();
  (*counter)->total += args.amount;
  return (*counter)->total;
}

Result<void> poison(CommandContext&, const NoArgs&) {
  auto counter = lock_state(*g_counter);
  if (!counter) return counter.error();
  (*counter)->total = 999;
  throw std::runtime_error("fault in the middle of a change");
}

Result<void> wait_for_release(CommandContext&, const NoArgs&) {
  g_task_running = true;
  while (!g_release_task) std::this_thread::sleep_for(1ms);
  return {};
}

Result<std::uint32_t> peek(CommandContext&, const NoArgs&) {
  auto counter = lock_state(*g_counter);
  if (!counter) return counter.error();
  return (*counter)->total;
}

Result<void> fail_with_empty_code(CommandContext&, const NoArgs&) { return AppError::code(""); }

Result<BinaryReply> bytes(CommandContext&, const NoArgs&) { return BinaryReply{{0, 1, 2, 255}}; }

Result<std::optional<std::string>> nothing(CommandContext&, const NoArgs&) { return std::nullopt; }

struct ProgressArgs {
  ProgressChannel on_progress;
  static ProgressArgs read(ArgReader& r) { return {r.channel("onProgress")}; }
};

Result<std::string> report(CommandContext&, const ProgressArgs& args) {
  for (int i = 0; i < 3; ++i) args.on_progress.send({{"doneBytes", i}, {"totalBytes", 2}});
  return std::string("done");
}

constexpr CommandSpec kTestTable[] = {
    {"add", RunMode::Task, run_command<add>},
    {"poison", RunMode::Task, run_command<poison>},
    {"wait_for_release", RunMode::Task, run_command<wait_for_release>},
    {"peek", RunMode::Inline, run_command<peek>},
    {"fail_with_empty_code", RunMode::Task, run_command<fail_with_empty_code>},
    {"bytes", RunMode::Task, run_command<bytes>},
    {"nothing", RunMode::Task, run_command<nothing>},
    {"report", RunMode::Task, run_command<report>},
};

class CommandLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    g_counter = &counter_;
    g_release_task = false;
    g_task_running = false;
  }

  bool call(std::string name, Json args = Json::object()) { return harness_.call(std::move(name), std::move(args)); }

  // Runs the main queue until `count` replies have arrived.
  void await_replies(std::size_t count) {
    harness_.await_replies(count, 10s);
    ASSERT_EQ(replies_.size(), count);
  }

  std::uint32_t total() {
    auto counter = lock_state(counter_);
    return counter ? (*counter)->total : 0;
  }

  Guarded<Counter> counter_;
  test::CommandHarness harness_{kTestTable};
  std::vector<CommandReply>& replies_ = harness_.replies;
  std::vector<Json>& events_ = harness_.events;
};

TEST_F(CommandLayer, MatchesNamesExactly) {
  for (const char* name : {"ADD", "Add", "add ", "ad", "addd", ""}) {
    EXPECT_FALSE(call(name, {{"amount", 1}, {"label", "x"}})) << name;
  }
  await_replies(6);
  EXPECT_EQ(total(), 0u);
  EXPECT_TRUE(call("add", {{"amount", 2}, {"label", "x"}}));
  await_replies(7);
  EXPECT_EQ(replies_.back().value, 2);
}

TEST_F(CommandLayer, RefusesBadArgumentsBeforeTheBodyRuns) {
  struct Case {
    Json args;
    std::string_view names;
  };
  const Case cases[] = {
      {Json::object(), "`amount`"},
      {{{"amount", "5"}, {"label", "x"}}, "`amount`"},
      {{{"amount", 1.5}, {"label", "x"}}, "`amount`"},
      {{{"amount", -1}, {"label", "x"}}, "`amount`"},
      {{{"amount", 4294967296ull}, {"label", "x"}}, "`amount`"},
      {{{"amount", nullptr}, {"label", "x"}}, "`amount`"},
      {{{"amount", 1}}, "`label`"},
      {{{"amount", 1}, {"label", "secret-value-123"}, {"extra", true}}, ""},  // extra keys are ignored
      {{{"amount", 1}, {"label", 7}}, "`label`"},
      {Json::array({1, "x"}), "`amount`"},
  };
  std::size_t expected_replies = 0;
  for (const auto& c : cases) {
    ASSERT_TRUE(call("add", c.args));
    await_replies(++expected_replies);
    const auto& reply = replies_.back();
    if (c.names.empty()) {
      EXPECT_EQ(reply.kind, CommandReply::Kind::Value);
      continue;
    }
    ASSERT_EQ(reply.kind, CommandReply::Kind::Failure) << c.args.dump();
    const std::string text = reply.value.get<std::string>();
    EXPECT_NE(text.find(c.names), std::string::npos) << text;
    EXPECT_NE(text.find("`add`"), std::string::npos) << text;
    EXPECT_EQ(text.find("secret-value-123"), std::string::npos) << text;
    EXPECT_EQ(text.find("4294967296"), std::string::npos) << text;
  }
  EXPECT_EQ(total(), 1u);  // only the one valid call changed anything
}

TEST_F(CommandLayer, InlineCommandAnswersWhileATaskRuns) {
  ASSERT_TRUE(call("wait_for_release"));
  while (!g_task_running) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(call("peek"));
  await_replies(1);
  EXPECT_EQ(replies_[0].value, 0);  // the inline answer, while the task still waits
  g_release_task = true;
  await_replies(2);
  EXPECT_TRUE(replies_[1].value.is_null());
}

TEST_F(CommandLayer, APoisonedStateFailsWithInternalEveryTimeAfter) {
  ASSERT_TRUE(call("poison"));
  await_replies(1);
  EXPECT_EQ(replies_[0].value, "INTERNAL");
  for (std::size_t i = 2; i <= 4; ++i) {
    ASSERT_TRUE(call("add", {{"amount", 1}, {"label", "x"}}));
    await_replies(i);
    ASSERT_EQ(replies_.back().kind, CommandReply::Kind::Failure);
    EXPECT_EQ(replies_.back().value, "INTERNAL");
  }
}

TEST_F(CommandLayer, RepliesCarryTheirShape) {
  ASSERT_TRUE(call("fail_with_empty_code"));
  await_replies(1);
  EXPECT_EQ(replies_[0].kind, CommandReply::Kind::Failure);
  EXPECT_EQ(replies_[0].value.dump(), "\"\"");

  ASSERT_TRUE(call("bytes"));
  await_replies(2);
  EXPECT_EQ(replies_[1].kind, CommandReply::Kind::Binary);
  EXPECT_EQ(replies_[1].bytes, (Bytes{0, 1, 2, 255}));

  ASSERT_TRUE(call("nothing"));
  await_replies(3);
  EXPECT_EQ(replies_[2].kind, CommandReply::Kind::Value);
  EXPECT_TRUE(replies_[2].value.is_null());
}

TEST_F(CommandLayer, ChannelMessagesArriveInOrderBeforeTheReply) {
  ASSERT_TRUE(call("report", {{"onProgress", {{"__cvaChannel", 7}}}}));
  await_replies(1);
  ASSERT_EQ(events_.size(), 4u) << Json(events_).dump();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(events_[i]["channel"], 7);
    EXPECT_EQ(events_[i]["message"]["doneBytes"], i);
  }
  EXPECT_EQ(events_[3]["reply"], "done");

  ASSERT_TRUE(call("report", {{"onProgress", 7}}));
  await_replies(2);
  EXPECT_EQ(replies_[1].kind, CommandReply::Kind::Failure);
}

TEST(ReplyChannel, SendsExactlyOnceAndAnswersInternalWhenDropped) {
  QueuedMainThread main;
  std::vector<Json> sent;
  {
    ReplyChannel reply(main, [&](CommandReply r) { sent.push_back(r.value); });
    reply.send(CommandReply::json(1));
    reply.send(CommandReply::json(2));
  }
  { ReplyChannel dropped(main, [&](CommandReply r) { sent.push_back(r.value); }); }
  main.drain();
  EXPECT_EQ(sent, (std::vector<Json>{1, "INTERNAL"}));
}

TEST(CommandTable, HoldsEveryCommandOnceWithTheThreeInlineOnes) {
  std::set<std::string_view> names;
  std::set<std::string_view> inline_names;
  for (const auto& spec : command_table()) {
    EXPECT_TRUE(names.insert(spec.name).second) << spec.name;
    if (spec.mode == RunMode::Inline) inline_names.insert(spec.name);
  }
  EXPECT_EQ(names.size(), 42u);
  EXPECT_EQ(inline_names, (std::set<std::string_view>{"upload_cancel", "upload_release", "provision_oauth_cancel"}));
}

TEST(WorkerPool, RunsBlockingWorkSideBySideUpToItsCap) {
  std::atomic<int> running{0};
  std::atomic<int> peak{0};
  std::atomic<int> done{0};
  {
    WorkerPool pool(3, 50ms);
    for (int i = 0; i < 9; ++i) {
      (void)pool.run_blocking([&] {
        const int now = ++running;
        int seen = peak.load();
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(20ms);
        --running;
        ++done;
      });
    }
  }
  EXPECT_EQ(done, 9);
  EXPECT_EQ(peak, 3);
}

TEST(WorkerPool, IdleThreadsEnd) {
  WorkerPool pool(4, 20ms);
  std::atomic<int> done{0};
  for (int i = 0; i < 4; ++i) (void)pool.run_blocking([&] { ++done; });
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while ((done < 4 || pool.thread_count() > 0) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(done, 4);
  EXPECT_EQ(pool.thread_count(), 0u);
}

TEST(WorkerPool, ATaskNoThreadCanRunAnswersInternal) {
  AppState state;
  QueuedMainThread main;
  WorkerPool refusing(4, 50ms, [](std::function<void()>) { return false; });
  CommandContext ctx{state, main, refusing, test::fake_environment({})};
  std::optional<CommandReply> answer;
  CommandRequest request{"add", Json{{"amount", 1}, {"label", "x"}}, std::nullopt, {},
                         ReplyChannel(main, [&](CommandReply reply) { answer = std::move(reply); })};
  ASSERT_TRUE(invoke_handler(ctx, kTestTable, request));
  main.drain();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(test::failure_code(*answer), "INTERNAL");
  EXPECT_EQ(refusing.thread_count(), 0u);
}

}  // namespace
}  // namespace cva
