/*
 * Replaces a folder by swapping names, not by copying files. make_sibling_folder creates the
 * replacement next to the real folder, so exchange_folders can work by rename, which cannot cross
 * file systems. Whatever the new folder is to hold must be in it before the exchange.
 */
#include "os/folder_swap.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>

#include <cerrno>
#include <string>

namespace cva {

Result<std::filesystem::path> make_sibling_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  const auto canonical = std::filesystem::canonical(folder, ec);
  if (ec) return AppError::internal();
  std::string pattern =
      (canonical.parent_path() / ("." + canonical.filename().string() + ".next-XXXXXX")).string();
  // mkdtemp creates the folder with mode 0700 and writes the chosen name over the six X
  // characters, so `pattern` holds the real path from here on.
  if (!::mkdtemp(pattern.data())) return AppError::internal();
  // Made private; it takes the folder's own access once it stands in its place.
  const auto access = std::filesystem::status(canonical, ec).permissions() & std::filesystem::perms(0755);
  if (!ec) std::filesystem::permissions(pattern, access, ec);
  if (ec) {
    std::filesystem::remove(pattern, ec);
    return AppError::internal();
  }
  return std::filesystem::path(pattern);
}

Result<void> exchange_folders(const std::filesystem::path& next, const std::filesystem::path& folder) {
  if (::renameat2(AT_FDCWD, next.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) == 0) return {};
  // EINVAL and ENOSYS mean the exchange itself is not supported here; after another error nothing
  // has moved and the call ends.
  if (errno != EINVAL && errno != ENOSYS) return AppError::internal();
  const auto aside = std::filesystem::path(next.string() + "-old");
  if (::rename(folder.c_str(), aside.c_str()) != 0) return AppError::internal();
  if (::rename(next.c_str(), folder.c_str()) != 0) {
    ::rename(aside.c_str(), folder.c_str());
    return AppError::internal();
  }
  std::error_code ec;
  std::filesystem::remove_all(aside, ec);
  return {};
}

}  // namespace cva
