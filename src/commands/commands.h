#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

#include "commands/app_state.h"
#include "commands/command_args.h"
#include "commands/command_request.h"
#include "commands/dialogs.h"
#include "commands/window_control.h"
#include "commands/worker_pool.h"
#include "desktop/updater_reach.h"
#include "os/app_dirs.h"
#include "os/executable_path.h"
#include "os/file_manager.h"
#include "os/key_store.h"
#include "os/opener.h"

namespace cva {

struct HttpReach;  // os/http_reach.h

// The waits of provisioning: between polls of a project or of the auth settings, the longest wait for a new
// project, and between asks of a function just deployed. Tests shorten them.
struct ProvisionTiming {
  std::chrono::milliseconds poll_interval = std::chrono::seconds(10);
  std::chrono::milliseconds project_deadline = std::chrono::seconds(900);
  std::chrono::milliseconds settle_interval = std::chrono::seconds(2);
};

// What a command body may reach: the managed state, the main thread and the host's folders.
struct CommandContext {
  AppState& state;
  MainThread& main;
  WorkerPool& workers;
  EnvLookup env;
  std::filesystem::path machine_root = "/var/lib";
  std::shared_ptr<Dialogs> dialogs = {};  // absent where no window exists; dialog commands then fail with "INTERNAL"
  std::shared_ptr<FileManager> file_manager = {};  // absent where no desktop exists; revealing then fails with "IO"
  std::shared_ptr<WindowControl> window = {};       // absent where no window exists; window changes are "INTERNAL"
  // Hands an address the host chose to the desktop's default program; tests watch it instead.
  std::function<bool(const std::string& uri)> open_uri = open_with_default_program;
  std::function<std::optional<std::filesystem::path>()> executable_path = running_executable_path;
  UpdaterReach updater = {};  // the built-in feed and key; tests give a local feed and watch the start
  // Tests only: how provisioning clients reach a local stand-in of the platform. The application sets none.
  std::shared_ptr<const HttpReach> provision_http_options = {};
  ProvisionTiming provision_timing = {};
  // Where protected files keep their keys, for the folders of the call; tests give key files only.
  std::function<KeySource(const AppDirs&)> key_source = make_host_key_source;

  Result<AppDirs> dirs() const { return app_data_dirs(env, machine_root); }
};

enum class RunMode { Inline, Task };

using CommandHandler = void (*)(CommandContext& ctx, CommandRequest& request);

struct CommandSpec {
  std::string_view name;
  RunMode mode;
  CommandHandler handler;
};

// The application's commands, in a fixed order; the permission table is built from the same list.
std::span<const CommandSpec> command_table();

// Routes a request to its command by exact name. Inline commands run and reply on this (the delivering)
// thread; every other command runs on the worker pool. Returns false, leaving the request untouched, for a
// name that is not in the table.
bool invoke_handler(CommandContext& ctx, std::span<const CommandSpec> table, CommandRequest& request);
bool invoke_handler(CommandContext& ctx, CommandRequest& request);

// A command answered as raw bytes instead of JSON.
struct BinaryReply {
  Bytes bytes;
};

struct NoArgs {
  static NoArgs read(ArgReader&) { return {}; }
};

namespace detail {

template <class F>
struct BodyTraits;
template <class R, class A>
struct BodyTraits<Result<R> (*)(CommandContext&, A&)> {
  using Args = std::remove_const_t<A>;
  using Value = R;
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class R>
CommandReply reply_for(Result<R>& result) {
  if (!result) return CommandReply::error(result.error());
  if constexpr (std::is_same_v<R, BinaryReply>) {
    return CommandReply::binary(std::move(result->bytes));
  } else if constexpr (IsOptional<R>::value) {
    return CommandReply::json(*result ? Json(**result) : Json(nullptr));
  } else {
    return CommandReply::json(Json(std::move(*result)));
  }
}

inline CommandReply reply_for(Result<void>& result) {
  return result ? CommandReply::json(nullptr) : CommandReply::error(result.error());
}

}  // namespace detail

// Reads the body's declared arguments, runs it and replies. A refusal of the arguments replies the shell's
// text and never runs the body; an exception escaping the body is a programming fault and answers "INTERNAL".
template <auto Body>
void run_command(CommandContext& ctx, CommandRequest& request) {
  using Traits = detail::BodyTraits<decltype(Body)>;
  try {
    ArgReader reader(request, ctx.main);
    auto args = Traits::Args::read(reader);
    if (reader.failed()) {
      request.reply.send(CommandReply::failure(*reader.refusal()));
      return;
    }
    auto result = Body(ctx, args);
    request.reply.send(detail::reply_for(result));
  } catch (...) {
    request.reply.send(CommandReply::error(AppError::internal()));
  }
}

}  // namespace cva
