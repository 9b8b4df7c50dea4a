#pragma once

#include <optional>
#include <string>

#include "commands/commands.h"
#include "desktop/release_manifest.h"

namespace cva {

inline constexpr std::size_t kMaxManifestBytes = 1 << 20;
inline constexpr std::size_t kMaxReleaseArchiveBytes = 256u << 20;
// Every per-user installation and every release carries this file beside the executable. An update replaces
// the executable's whole folder, so a folder without it (a build folder, a home folder) is never replaced.
inline constexpr char kInstallationMarkerName[] = "corvane-ai.installation";

struct UpdateCheck {
  std::string version;
  std::string notes;
  std::optional<std::string> server_version;
};
void to_json(Json& json, const UpdateCheck& check);

struct UpdateInstallArgs {
  std::string version;
  static UpdateInstallArgs read(ArgReader& args);
};

// The release the feed offers when it is newer than the running application, or nothing; "INTERNAL" when the
// settings are unusable, the feed cannot be read or its manifest is not one.
Result<std::optional<ReleaseOffer>> check_for_release(const UpdaterReach& updater);

// The offered release, or null when there is none.
Result<std::optional<UpdateCheck>> update_check(CommandContext& ctx, const NoArgs& args);

// Installs exactly the offered release named `version` and starts it in place of this process.
// "NOT_ALLOWED" for a per-machine installation or a folder without the installation marker (before any
// request), when nothing is offered or another
// version is; "INTERNAL" when the download, its signature, the archive or the swap of the installation folder
// fails, and the installation is then left as it was.
Result<void> update_install(CommandContext& ctx, const UpdateInstallArgs& args);

}  // namespace cva
