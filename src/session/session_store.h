#pragma once

#include <cstddef>
#include <filesystem>

#include "commands/app_state.h"
#include "os/key_store.h"
#include "protect/protected_file.h"

namespace cva {

// The longest store text that is written. What counts is the text as written, not the bytes the page gave:
// escapes make a control character six bytes long, and a file that the next start refuses to read would sign
// the user out. The margin leaves room for what protection adds to the text.
inline constexpr std::size_t kMaxSessionStoreTextBytes = kMaxProtectedFileBytes - 64 * 1024;

// The entries of the store file. A missing, unreadable, undecryptable or malformed file gives none: the page
// then finds no session and asks the user to sign in. A key that occurs twice keeps its later value.
SessionEntries load_session_store(const std::filesystem::path& path, KeySource& keys);

// Writes the entries as one compact JSON object in key order into the protected store file, or removes the
// file when there are none. "NOT_ALLOWED", writing nothing, when the text would be longer than
// kMaxSessionStoreTextBytes; "IO" when the file cannot be written or removed.
Result<void> write_session_store(const SessionStore& store, KeySource& keys);

}  // namespace cva
