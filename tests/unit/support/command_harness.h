#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/host_context.h"
#include "support/test_support.h"

namespace cva::test {

// Drives commands as the window does: requests are delivered on this thread, which counts as the main thread,
// and replies and channel messages come back through its queue. `events` holds both, in arrival order.
struct CommandHarness {
  explicit CommandHarness(std::span<const CommandSpec> commands = command_table(),
                          EnvLookup env = fake_environment({}))
      : table(commands), ctx(host_command_context(state, main, workers, std::move(env), nullptr, nullptr)) {}

  // Sends one call; returns whether the table handled it. An unhandled call is answered as the shell would.
  bool call(std::string name, Json args = Json::object()) {
    bool handled = false;
    send(std::move(name), std::move(args), handled);
    return handled;
  }

  // Sends one call and returns its number, by which `wait_for` finds its own reply among others.
  std::size_t start(std::string name, Json args = Json::object()) {
    bool handled = false;
    return send(std::move(name), std::move(args), handled);
  }

  CommandReply wait_for(std::size_t call_number) {
    if (!run_main_until([&] { return answers[call_number].has_value(); }))
      return CommandReply::failure("no reply");
    return *answers[call_number];
  }

  CommandReply call_and_wait(std::string name, Json args = Json::object()) {
    return wait_for(start(std::move(name), std::move(args)));
  }

  // A call that carries raw bytes, its parameters in headers (names in lower case).
  CommandReply call_raw_and_wait(std::string name, RawBody raw) {
    bool handled = false;
    return wait_for(send(std::move(name), Json::object(), handled, std::move(raw)));
  }

  // Runs the main queue until `count` replies have arrived or the time is up; false if they did not all come.
  bool await_replies(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    return run_main_until([&] { return replies.size() >= count; }, timeout);
  }

  template <class Done>
  bool run_main_until(Done done, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done() && std::chrono::steady_clock::now() < deadline)
      main.drain_waiting(std::chrono::milliseconds(10));
    return done();
  }

  // The messages that arrived on one channel, in order.
  std::vector<Json> channel_messages(std::uint64_t id) const {
    std::vector<Json> out;
    for (const auto& event : events) {
      if (event.contains("channel") && event["channel"] == id) out.push_back(event["message"]);
    }
    return out;
  }

  std::span<const CommandSpec> table;
  AppState state;
  QueuedMainThread main;
  CommandContext ctx;
  std::vector<CommandReply> replies;
  std::vector<std::optional<CommandReply>> answers;  // by call number
  std::vector<Json> events;
  // Last, so it is gone, with every task it ran, before anything those tasks reach.
  WorkerPool workers{8};

 private:
  std::size_t send(std::string name, Json args, bool& handled, std::optional<RawBody> raw = std::nullopt) {
    const std::size_t number = answers.size();
    answers.emplace_back();
    CommandRequest request{std::move(name), std::move(args), std::move(raw),
                           [this](std::uint64_t id, const Json& message) {
                             events.push_back({{"channel", id}, {"message", message}});
                           },
                           ReplyChannel(main, [this, number](CommandReply reply) {
                             events.push_back({{"reply", reply.kind == CommandReply::Kind::Failure
                                                             ? Json{{"failure", reply.value}}
                                                             : reply.value}});
                             answers[number] = reply;
                             replies.push_back(std::move(reply));
                           })};
    handled = invoke_handler(ctx, table, request);
    if (!handled) request.reply.send(CommandReply::failure("unknown command"));
    return number;
  }
};

// The error code of a failed reply; empty for a success.
inline std::string failure_code(const CommandReply& reply) {
  return reply.kind == CommandReply::Kind::Failure ? reply.value.get<std::string>() : std::string();
}

// The argument that opens progress channel `id`.
inline Json channel_arg(std::uint64_t id) {
  return {{"__cvaChannel", id}};
}

}  // namespace cva::test
