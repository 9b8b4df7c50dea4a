#include "device/machine_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "device/device.h"
#include "os/app_dirs.h"
#include "os/environment.h"
#include "os/key_store.h"
#include "os/known_folders.h"

namespace cva {
namespace {

constexpr unsigned kMachineFolderMode = 0755;

// The folder must be a real folder of the caller's, or the administrator's code file could never be trusted.
Result<void> make_machine_folder(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), kMachineFolderMode) != 0 && errno != EEXIST) return AppError::io();
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    return AppError::io();
  }
  if (::chmod(folder.c_str(), kMachineFolderMode) != 0) return AppError::io();
  return {};
}

}  // namespace

Result<std::string> install_machine_folder(const std::filesystem::path& program_data) {
  if (!program_data.is_absolute()) return AppError::io();
  const std::filesystem::path folder = program_data / kProductFolderName;
  if (auto made = make_machine_folder(folder); !made) return made.error();
  KeySource keys(nullptr, make_key_file_store(folder / kProtectionKeyFileName, 0644), nullptr);
  auto key = ensure_machine_device_key(folder, keys);
  if (!key) return key.error();
  return device_id(*key);
}

int install_machine_folder_command(std::span<const std::string> args) {
  if (args.size() > 3) {
    std::fprintf(stderr, "usage: %s %s [program data folder]\n", args[0].c_str(), kInstallMachineFolderFlag);
    return 2;
  }
  if (::geteuid() != 0) {
    std::fprintf(stderr, "%s must be run as root\n", kInstallMachineFolderFlag);
    return 1;
  }
  const std::filesystem::path program_data =
      args.size() == 3 ? std::filesystem::path(args[2])
                       : *known_folder_path(KnownFolder::ProgramData, process_environment());
  auto id = install_machine_folder(program_data);
  if (!id) {
    std::fprintf(stderr, "could not prepare %s: %s\n", (program_data / kProductFolderName).c_str(),
                 std::string(app_error_code(id.error())).c_str());
    return 1;
  }
  std::printf("%s ready; device %s\n", (program_data / kProductFolderName).c_str(), id->c_str());
  return 0;
}

}  // namespace cva
