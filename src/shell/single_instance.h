#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/plugin.h"

namespace cva {

using SecondStartCallback =
    std::function<void(Shell&, const std::vector<std::string>& args, const std::string& cwd)>;

// One instance per user: a second start hands its command line and working directory to the first and ends
// with exit code 0; the first calls `on_second_start` on its main thread.
std::shared_ptr<ShellPlugin> single_instance_plugin(std::string identifier,
                                                    SecondStartCallback on_second_start);

}  // namespace cva
