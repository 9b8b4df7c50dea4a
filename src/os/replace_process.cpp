#include "os/replace_process.h"

#include <unistd.h>

#include <string>

namespace cva {

Result<void> replace_process(const std::filesystem::path& executable) {
  std::string program = executable.string();
  char* const argv[] = {program.data(), nullptr};
  // The host's own descriptors (the instance lock and socket among them) are opened close-on-exec, so the new
  // process starts as the only instance.
  ::execv(program.c_str(), argv);
  return AppError::internal();
}

}  // namespace cva
