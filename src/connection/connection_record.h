#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/app_error.h"
#include "os/key_store.h"

namespace cva {

// The saved connection: the company server's canonical base address and its publishable key. Stored as the
// compact JSON {"v":1,"backendUrl":…,"publishableKey":…} in a protected file.
struct ConnectionRecord {
  std::string backend_url;
  std::string publishable_key;
};

// Whether both values pass the checks of a connection code.
bool is_valid_connection_record(const ConnectionRecord& record);

// The record, or nothing when there is no file or none usable (undecryptable or invalid); "IO" when the file
// cannot be read.
Result<std::optional<ConnectionRecord>> load_connection_record(const std::filesystem::path& path,
                                                               KeySource& keys);

// "INTERNAL" when the record cannot be serialised, "IO" when it cannot be protected or written.
Result<void> write_connection_record(const std::filesystem::path& path, const ConnectionRecord& record,
                                     KeySource& keys);

}  // namespace cva
