#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "os/environment.h"

namespace cva {

// Deletes the regular files of `folder` named as the atomic write names its temporary sibling of one of
// `file_names`: what a crash between writing and renaming left behind. Nothing else is touched; a folder that
// cannot be listed and files that cannot be deleted are left as they are.
void remove_stale_temporaries(const std::filesystem::path& folder, std::span<const std::string> file_names);

// At start, before anything writes: the leftovers of the product's own fixed files in the per-user folder
// and in the window-state folder. Never the machine folder (other accounts' processes may be writing there)
// nor beside a saved document.
void remove_leftover_temporaries(const EnvLookup& env);

}  // namespace cva
