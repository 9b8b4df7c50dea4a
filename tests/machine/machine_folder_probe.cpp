// Runs as one account over a machine folder: prints that account's device identity and the administrator's
// code file as the host sees them, one line each.
#include <cstdio>
#include <string>

#include "commands/host_context.h"
#include "commands/main_thread.h"
#include "connection/connection.h"
#include "device/device.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <program data folder>\n", argv[0]);
    return 2;
  }
  cva::AppState state;
  cva::QueuedMainThread main_thread;
  cva::WorkerPool workers(1);
  cva::CommandContext ctx =
      cva::host_command_context(state, main_thread, workers, cva::process_environment(), nullptr, nullptr);
  ctx.machine_root = argv[1];
  ctx.key_source = cva::make_key_file_source;  // no desktop session here; machine files use key files alone

  if (auto info = cva::device_info(ctx, cva::NoArgs{})) {
    std::printf("device %s %s\n", info->device_id.c_str(), std::string(info->key_scope).c_str());
  } else {
    std::printf("device %s\n", std::string(cva::app_error_code(info.error())).c_str());
  }
  if (auto code = cva::connection_code_file(ctx, cva::NoArgs{})) {
    std::printf("code %s\n", *code ? std::string((*code)->text.view()).c_str() : "null");
  } else {
    std::printf("code %s\n", std::string(cva::app_error_code(code.error())).c_str());
  }
  return 0;
}
