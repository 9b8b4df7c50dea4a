#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/app_error.h"
#include "core/util.h"

namespace cva {

// The platform entry of a release manifest that this build installs.
inline constexpr char kReleasePlatform[] = "linux-x86_64";

struct ReleaseOffer {
  std::string version;
  std::string notes;  // empty when the manifest has none
  std::optional<std::string> server_version;
  std::string archive_url;
  std::string signature;  // standard base64 of the minisign signature file
};

// The release a feed's manifest offers: "version" as MAJOR.MINOR.PATCH, optional "notes", and the entry of
// this platform with its https "url" and "signature". "INTERNAL" for any other document.
Result<ReleaseOffer> read_release_manifest(std::span<const std::uint8_t> manifest);

// The bundle version when it is text of exactly three non-empty runs of ASCII digits joined by ".".
bool is_server_version(std::string_view text);

// Whether `offered` is a later MAJOR.MINOR.PATCH than `running`; false when either is not one.
bool is_newer_version(std::string_view offered, std::string_view running);

// Whether the signature's trusted comment names `version` as one of its words (separated by spaces or tabs),
// so a signed archive of another release cannot be offered under this version.
bool trusted_comment_names(std::string_view comment, std::string_view version);

}  // namespace cva
