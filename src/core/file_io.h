#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>

#include "core/expected.h"
#include "core/util.h"

namespace cva {

template <class T>
using IoResult = Expected<T, std::error_code>;

enum class FileError { file_too_large = 1, path_has_no_parent, not_a_regular_file };
const std::error_category& file_error_category();
std::error_code make_error_code(FileError e);

// "." + name + "." + 16 random hex digits + ".tmp", beside the target.
std::filesystem::path temp_sibling_path(const std::filesystem::path& target);
// Whether `file_name` is one `temp_sibling_path` gives for a target named `target_name`.
bool is_temp_sibling_name(std::string_view file_name, std::string_view target_name);

// Who may read a written file.
enum class FileAccess : std::uint8_t {
  private_state,  // the product's own state: 0600
  user_document,  // a file the user saves: `document_mode`
};

// The permission bits of a document saved at `target`: those of the regular file it replaces, else the
// user's default for new files (0666 less the umask).
unsigned document_mode(const std::filesystem::path& target);

// Creates `path` (which must not exist) with permission bits `mode`, writes all bytes and syncs them to disk.
IoResult<void> write_new_file_synced(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                     unsigned mode = 0600);

// Readers see the old or the new content, never a part: temporary sibling, sync, rename, folder sync.
// Missing parent folders are created with mode 0700.
IoResult<void> write_file_atomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                                     FileAccess access = FileAccess::private_state);

// Creates the folder and its missing ancestors, each with mode 0700.
IoResult<void> create_private_directories(const std::filesystem::path& folder);

// Deletes the regular files directly in `folder` whose names `chosen` accepts; folders and links stay, even
// when so named. A folder that cannot be listed and files that cannot be deleted are left as they are.
void remove_regular_files_named(const std::filesystem::path& folder,
                                const std::function<bool(std::string_view file_name)>& chosen);

// Success when the file is gone afterwards, including when it never existed.
IoResult<void> remove_file_if_exists(const std::filesystem::path& path);

// The whole file if it holds at most `limit` bytes; nullopt when there is no such file; "file too large"
// when it is longer. Never reads more than limit + 1 bytes. Only a regular file is read, never through a
// final link, and the open never waits (a FIFO or device there is "not a regular file").
IoResult<std::optional<Bytes>> read_file_limited(const std::filesystem::path& path, std::size_t limit);

// Reads from an open descriptor until `buffer` is full or the file ends, retrying interrupted reads; the
// number of bytes read.
IoResult<std::size_t> read_fully(int fd, std::span<std::uint8_t> buffer);

// Makes a completed rename or link in `folder` durable.
IoResult<void> sync_directory(const std::filesystem::path& folder);

}  // namespace cva

template <>
struct std::is_error_code_enum<cva::FileError> : std::true_type {};
