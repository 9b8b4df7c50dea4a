#include "os/file_ownership.h"

#include <acl/libacl.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "core/unique_fd.h"

namespace cva {
namespace {

struct AclFree {
  void operator()(void* object) const { acl_free(object); }
};
using AclHandle = std::unique_ptr<std::remove_pointer_t<acl_t>, AclFree>;

// An entry that lets anyone but root write: a named user or group other than root with write, or write for
// the owning group, the mask (the most any named entry or the group may have) or others.
bool entry_lets_another_account_write(acl_entry_t entry) {
  acl_tag_t tag = ACL_UNDEFINED_TAG;
  acl_permset_t permissions = nullptr;
  if (acl_get_tag_type(entry, &tag) != 0 || acl_get_permset(entry, &permissions) != 0) return true;
  const int writes = acl_get_perm(permissions, ACL_WRITE);
  if (writes < 0) return true;
  if (tag == ACL_USER_OBJ || writes == 0) return false;
  if (tag != ACL_USER && tag != ACL_GROUP) return true;
  const std::unique_ptr<void, AclFree> qualifier(acl_get_qualifier(entry));
  if (!qualifier) return true;
  const auto id =
      tag == ACL_USER ? *static_cast<uid_t*>(qualifier.get()) : *static_cast<gid_t*>(qualifier.get());
  return id != 0;
}

bool access_list_lets_another_account_write(int fd) {
  AclHandle acl(acl_get_fd(fd));
  if (!acl.get()) return errno != ENOTSUP;  // a file system without access lists has only the mode bits
  acl_entry_t entry = nullptr;
  for (int found = acl_get_entry(acl.get(), ACL_FIRST_ENTRY, &entry); found != 0;
       found = acl_get_entry(acl.get(), ACL_NEXT_ENTRY, &entry)) {
    if (found < 0 || entry_lets_another_account_write(entry)) return true;
  }
  return false;
}

bool only_root_can_write(int fd, bool want_directory) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  if (want_directory ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode)) return false;
  if (info.st_uid != 0 || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return false;
  return !access_list_lets_another_account_write(fd);
}

std::error_code last_error() {
  return {errno, std::generic_category()};
}

// Opening failures that say the path is not a plain file or folder here: refused like an untrusted one.
bool is_refused_kind(int error) {
  return error == ELOOP || error == ENOTDIR || error == ENXIO;
}

}  // namespace

IoResult<std::optional<SecretBytes>> read_root_controlled_file(const std::filesystem::path& folder,
                                                               std::string_view name, std::size_t limit) {
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.ok()) {
    if (errno == ENOENT || is_refused_kind(errno)) return std::optional<SecretBytes>();
    return last_error();
  }
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below as not a regular file.
  UniqueFd file(::openat(dir.get(), std::string(name).c_str(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!file.ok()) {
    if (errno == ENOENT || is_refused_kind(errno)) return std::optional<SecretBytes>();
    return last_error();
  }
  if (!only_root_can_write(dir.get(), true) || !only_root_can_write(file.get(), false)) {
    return std::optional<SecretBytes>();
  }

  SecretBytes bytes(limit + 1);
  auto filled = read_fully(file.get(), bytes.span());
  if (!filled) return filled.error();
  if (*filled > limit) return make_error_code(FileError::file_too_large);
  bytes.truncate(*filled);
  return std::optional<SecretBytes>(std::move(bytes));
}

}  // namespace cva
