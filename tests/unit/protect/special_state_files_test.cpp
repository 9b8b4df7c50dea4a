// A FIFO, or a link to one, where a state file belongs: the command that reads it must answer, not wait for a
// writer while it holds its state's lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include "protect/hidden.h"
#include "support/command_harness.h"

namespace cva {
namespace {

namespace fs = std::filesystem;
using test::failure_code;

constexpr auto kDeadline = std::chrono::seconds(5);

struct StateFileCase {
  std::string_view name;
  std::function<std::string()> file_name;  // in the per-user folder
  std::string command;
  Json args;
  Json expected;  // a failure code as {"failure": code}, else the value
};

Json answer_of(const CommandReply& reply) {
  return reply.kind == CommandReply::Kind::Failure ? Json{{"failure", failure_code(reply)}} : reply.value;
}

TEST(SpecialStateFiles, EveryStateFileCommandAnswersAtOnceOverAFifoOrALinkToOne) {
  const auto hidden = [](SecretString (*reveal)()) {
    return [reveal] { return std::string(reveal().view()); };
  };
  const StateFileCase cases[] = {
      {"device key", hidden(device_key_file_name), "device_info", Json::object(), {{"failure", "IO"}}},
      {"session store", hidden(session_store_file_name), "session_get", {{"key", "k"}}, nullptr},
      {"connection record",
       [] {
         auto path = connection_record_path(test::fake_environment({{"XDG_DATA_HOME", "/"}}));
         return path ? path->filename().string() : std::string();
       },
       "connection_load",
       Json::object(),
       {{"failure", "IO"}}},
      {"protection key",
       [] { return std::string(kProtectionKeyFileName); },
       "session_set",
       {{"key", "k"}, {"value", "v"}},
       {{"failure", "IO"}}},
  };
  for (const auto& c : cases) {
    for (const bool through_link : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (through_link ? " (link to a FIFO)" : " (FIFO)"));
      test::TempDir dir;
      const fs::path user = dir / "data" / kProductFolderName;
      fs::create_directories(user);
      const fs::path state_file = user / c.file_name();
      const fs::path fifo = through_link ? dir / "elsewhere" : state_file;
      ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
      if (through_link) fs::create_symlink(fifo, state_file);

      test::CommandHarness harness(command_table(),
                                   test::fake_environment({{"XDG_DATA_HOME", (dir / "data").string()}}));
      harness.ctx.machine_root = dir / "no machine folder";
      harness.ctx.key_source = make_key_file_source;
      const std::size_t call = harness.start(c.command, c.args);
      const bool answered =
          harness.run_main_until([&] { return harness.answers[call].has_value(); }, kDeadline);
      if (!answered) {
        // Releases the stuck reader, so the failure is reported instead of hanging the run.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
        ADD_FAILURE() << c.command << " gave no answer within the deadline";
        harness.run_main_until([&] { return harness.answers[call].has_value(); });
        continue;
      }
      EXPECT_EQ(answer_of(*harness.answers[call]), c.expected);
      EXPECT_TRUE(fs::is_fifo(fifo));  // left where it is
    }
  }
}

}  // namespace
}  // namespace cva
