#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>

#include "commands/main_thread.h"
#include "commands/wiped_json.h"
#include "core/app_error.h"
#include "core/util.h"

namespace cva {

// What goes back to the page for one call.
struct CommandReply {
  enum class Kind { Value, Binary, Failure };
  Kind kind = Kind::Value;
  Json value;   // Value: the JSON result; Failure: a bare string (an error code, or the shell's refusal text)
  Bytes bytes;  // Binary: the raw answer

  static CommandReply json(Json value) { return {Kind::Value, std::move(value), {}}; }
  static CommandReply binary(Bytes bytes) { return {Kind::Binary, nullptr, std::move(bytes)}; }
  static CommandReply failure(std::string_view text) { return {Kind::Failure, Json(std::string(text)), {}}; }
  static CommandReply error(const AppError& e) { return failure(app_error_code(e)); }
};

// Sends the one reply of a call on the main thread. Later sends are ignored; a call dropped without a reply
// (a lost task, say) still answers "INTERNAL", so the page never waits for ever.
class ReplyChannel {
 public:
  using Sink = std::function<void(CommandReply)>;
  ReplyChannel(MainThread& main, Sink sink) : main_(&main), sink_(std::move(sink)) {}
  ReplyChannel(ReplyChannel&& other) noexcept
      : main_(other.main_), sink_(std::move(other.sink_)), sent_(other.sent_.exchange(true)) {}
  ReplyChannel(const ReplyChannel&) = delete;
  ReplyChannel& operator=(const ReplyChannel&) = delete;
  ~ReplyChannel() { send(CommandReply::error(AppError::internal())); }

  void send(CommandReply reply) {
    if (sent_.exchange(true) || !sink_) return;
    main_->post_to_main([sink = std::move(sink_), reply = std::move(reply)]() mutable { sink(std::move(reply)); });
  }

 private:
  MainThread* main_;
  Sink sink_;
  std::atomic<bool> sent_{false};
};

// Delivers a channel's messages to the page. Runs on the main thread.
using ChannelSink = std::function<void(std::uint64_t channel_id, const Json& message)>;

// A progress channel the page passed as an argument. Messages go through the same main-thread queue as the
// reply, so all of them reach the page, in order, before it.
class ProgressChannel {
 public:
  ProgressChannel() = default;
  ProgressChannel(std::uint64_t id, MainThread* main, ChannelSink sink)
      : id_(id), main_(main), sink_(std::move(sink)) {}

  void send(Json message) const {
    if (!main_ || !sink_) return;
    main_->post_to_main([sink = sink_, id = id_, message = std::move(message)] { sink(id, message); });
  }
  std::uint64_t id() const { return id_; }

 private:
  std::uint64_t id_ = 0;
  MainThread* main_ = nullptr;
  ChannelSink sink_;
};

// A raw body with its headers, for the one command that takes bytes.
struct RawBody {
  using Headers = std::map<std::string, std::string, std::less<>>;
  Bytes bytes;
  Headers headers;  // names in lower case
};

struct CommandRequest {
  std::string name;
  WipedArgs args;  // may carry secrets: wiped when the call ends
  std::optional<RawBody> raw;
  ChannelSink channel_sink;
  ReplyChannel reply;
};

}  // namespace cva
