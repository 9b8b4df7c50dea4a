#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "core/app_error.h"

namespace cva {

inline constexpr char kInstallMachineFolderFlag[] = "--install-machine-folder";

// The installing step, run as root: makes "<program data>/CorvaneAI" (0755, owned by the caller), its
// protection key and the machine device key, each once and readable by every account, so that every user of
// this computer presents the same device. A second run keeps what is there. The device identifier.
Result<std::string> install_machine_folder(const std::filesystem::path& program_data);

// `corvane-ai --install-machine-folder [program data folder]`, the folder by default /var/lib: runs the step
// and says what it made. The process's exit code.
int install_machine_folder_command(std::span<const std::string> args);

}  // namespace cva
