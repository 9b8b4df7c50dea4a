#pragma once

#include <filesystem>
#include <map>
#include <memory>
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
// TODO(provisioning issues): credential, setup state, the asynchronous lock and the cancel flag.
struct ProvisionState {};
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
  Guarded<ProvisionState> provision;
  Guarded<SessionState> session;
  Guarded<FilesState> files;
  Guarded<UploadFilesState> uploads;
  Guarded<PreviewCacheState> previews;
  Guarded<BrandingState> branding;
};

}  // namespace cva
