#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string_view>

#include "commands/command_request.h"
#include "commands/main_thread.h"
#include "commands/worker_pool.h"
#include "shell/page_delivery.h"
#include "shell/shell.h"

namespace cva {

inline constexpr char kIpcScheme[] = "ipc";

// The page's command channel: POST ipc://localhost/<command> with a JSON object of arguments, or raw bytes
// (application/octet-stream) with their parameters in headers. The answer is JSON or raw bytes; a failure is
// status 400 with a bare JSON string. Nothing runs unless the page's origin, the calling view's window and
// the permission table all allow the call. Those checks run on the main thread; the body is read and parsed
// on a worker, and the call comes back to the main thread for dispatch.
class IpcScheme {
 public:
  struct Routes {
    // The label of the window showing `view`; empty for a view the shell does not know.
    std::function<std::string_view(WebKitWebView*)> label_of;
    // The delivery queue of `view`'s page.
    std::function<PageDelivery*(WebKitWebView*)> delivery_of;
    Shell::CallCheck permits;
    Shell::CommandHandler handle;
  };

  IpcScheme(MainThread& main, WorkerPool& workers, Routes routes)
      : main_(main), workers_(workers), routes_(std::move(routes)) {}
  void register_on(WebKitWebContext* context);

 private:
  static void on_request(WebKitURISchemeRequest* request, gpointer self);
  struct PendingCall;
  void handle(WebKitURISchemeRequest* request);
  void read_call(const std::shared_ptr<PendingCall>& call);
  void dispatch(PendingCall& call);

  MainThread& main_;
  WorkerPool& workers_;
  Routes routes_;
};

}  // namespace cva
