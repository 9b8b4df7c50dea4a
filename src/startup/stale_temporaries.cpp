#include "startup/stale_temporaries.h"

#include <algorithm>
#include <vector>

#include "core/file_io.h"
#include "os/key_store.h"
#include "protect/hidden.h"
#include "startup/window_state_file.h"

namespace cva {
namespace {

std::vector<std::string> user_state_file_names(const std::filesystem::path& connection_record) {
  return {std::string(device_key_file_name().view()), connection_record.filename().string(),
          std::string(session_store_file_name().view()), std::string(provision_state_file_name().view()),
          kProtectionKeyFileName};
}

}  // namespace

void remove_stale_temporaries(const std::filesystem::path& folder, std::span<const std::string> file_names) {
  remove_regular_files_named(folder, [&](std::string_view name) {
    return std::ranges::any_of(file_names,
                               [&](const std::string& target) { return is_temp_sibling_name(name, target); });
  });
}

void remove_leftover_temporaries(const EnvLookup& env) {
  if (auto record = connection_record_path(env)) {
    remove_stale_temporaries(record->parent_path(), user_state_file_names(*record));
  }
  if (auto window_state = window_state_path(env)) {
    const std::string name = kWindowStateFileName;
    remove_stale_temporaries(window_state->parent_path(), std::span(&name, 1));
  }
}

}  // namespace cva
