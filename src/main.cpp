#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app.h"
#include "device/machine_folder.h"
#include "os/quiet_logs.h"
#include "startup/environment_scrub.h"
#if CVA_TEST_BUILD
#include <algorithm>

#include "shell/automation.h"
#endif

int main(int argc, char** argv) {
#if !CVA_TEST_BUILD
  // Test builds keep the libraries' warnings, which tell a failing window test what went wrong.
  cva::drop_library_logs();
#endif
  std::vector<std::string> args(argv, argv + argc);
#if CVA_TEST_BUILD
  // WebKit's WebDriver reaches the browser it starts through the inspector server it names in the
  // environment.
  std::optional<std::string> driver_inspector;
  if (const char* value = std::getenv("WEBKIT_INSPECTOR_SERVER");
      value && std::find(args.begin(), args.end(), cva::kAutomationFlag) != args.end()) {
    driver_inspector = value;
  }
#endif
  if (auto scrubbed = cva::scrub_webview2_environment(); !scrubbed) {
    std::fprintf(stderr, "%s\n", scrubbed.error().c_str());
    return 101;
  }
#if CVA_TEST_BUILD
  if (driver_inspector) ::setenv("WEBKIT_INSPECTOR_SERVER", driver_inspector->c_str(), 1);
#endif
  // The installing step runs without a window and ends the process.
  if (args.size() >= 2 && args[1] == cva::kInstallMachineFolderFlag) {
    const int installed = cva::install_machine_folder_command(args);
    std::fflush(nullptr);
    ::_exit(installed);
  }
  const int code = cva::run(std::move(args));
  // No clean-up at exit: commands may still be running on workers, and the window state is already written.
  std::fflush(nullptr);
  ::_exit(code);
}
