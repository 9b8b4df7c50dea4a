#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/guarded.h"
#include "core/handle_id.h"
#include "core/secret.h"

namespace cva {

class DeviceKey;  // device.h
// Empty until the first get-or-create succeeds, then the same key for the rest of the process.
struct DeviceState {
  std::shared_ptr<const DeviceKey> key;
};
// Guards no data: it serialises access to the connection record.
struct ConnectionState {};
struct SupabaseAccess;  // provision/setup_state.h
// Provisioning: its credential while no state file holds one, the one permit that provisioning commands hold
// for their whole run (so they run one at a time; a waiting command waits on its own worker, and the pool
// grows for other work), and the flag that ends a waiting sign-in or a run. The permit and the flag are taken
// without the credential's lock.
struct ProvisionState {
  Guarded<std::shared_ptr<const SupabaseAccess>> access;
  std::mutex run_permit;
  std::atomic<bool> cancel{false};
};
// The session's keys and values in the byte order of the keys; the values are secrets.
using SessionEntries = std::map<std::string, SecretString, std::less<>>;
struct SessionStore {
  std::filesystem::path path;
  SessionEntries entries;
};
// Empty until the first session command loads the store, then loaded for the rest of the process.
struct SessionState {
  std::optional<SessionStore> loaded;
};
// The paths saved in this run, under the exact text the page was given; nothing else may be revealed.
struct FilesState {
  std::map<std::string, std::filesystem::path, std::less<>> saved;
};
struct UploadSource;  // upload_files.h
// The picked files, oldest first, at most four.
struct UploadFilesState {
  HandleList<UploadSource> entries;
};
struct PreviewEntry;  // preview_cache.cpp
// The cached previews, oldest first, at most two.
struct PreviewCacheState {
  HandleList<PreviewEntry> entries;
};

inline constexpr char kDisplayName[] = "Corvane AI";

struct BrandingState {
  std::string display_name = kDisplayName;
};

// The managed state of every subsystem, built once in this order and alive for the whole process.
struct AppState {
  Guarded<DeviceState> device;
  Guarded<ConnectionState> connection;
  ProvisionState provision;
  Guarded<SessionState> session;
  Guarded<FilesState> files;
  Guarded<UploadFilesState> uploads;
  Guarded<PreviewCacheState> previews;
  Guarded<BrandingState> branding;
};

}  // namespace cva
