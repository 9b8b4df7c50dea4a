#include "desktop/updates.h"

#include <sys/stat.h>

#include "desktop/app_info.h"
#include "desktop/minisign.h"
#include "os/folder_swap.h"

namespace cva {
namespace {

// The archive as downloaded, once its signature is made by the release key and names the offered version.
Result<Bytes> download_verified(const UpdaterReach& updater, const ReleaseOffer& offer) {
  const auto key = parse_minisign_public_key(updater.settings.pubkey);
  if (!key) return AppError::internal();
  auto answer = https_get(
      {.url = offer.archive_url, .accept = "application/octet-stream", .max_bytes = kMaxReleaseArchiveBytes},
      updater.http);
  if (!answer) return answer.error();
  if (answer->status != 200) return AppError::internal();
  const auto comment = verify_minisign(answer->body, offer.signature, *key);
  if (!comment || !trusted_comment_names(*comment, offer.version)) return AppError::internal();
  return std::move(answer->body);
}

bool is_executable_file(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IXUSR);
}

// Unpacks the release beside the installation folder and puts it in the folder's place; the old release is
// removed. On any failure the installation folder is as it was.
Result<void> install_release(const UpdaterReach& updater, const Bytes& archive,
                             const std::filesystem::path& executable) {
  const auto folder = executable.parent_path();
  auto next = make_sibling_folder(folder);
  if (!next) return next.error();
  auto installed = unpack_release_archive(archive, *next, updater.limits);
  // The release must carry the executable that is started next, under the name it runs as now, and the marker
  // that lets a later update replace it in turn.
  if (installed && (!is_executable_file(*next / executable.filename()) ||
                    !std::filesystem::is_regular_file(*next / kInstallationMarkerName))) {
    installed = AppError::internal();
  }
  if (installed) installed = exchange_folders(*next, folder);
  std::error_code ec;
  std::filesystem::remove_all(*next, ec);
  return installed;
}

}  // namespace

void to_json(Json& json, const UpdateCheck& check) {
  json = Json::object();
  json["version"] = check.version;
  json["notes"] = check.notes;
  json["serverVersion"] = check.server_version ? Json(*check.server_version) : Json(nullptr);
}

UpdateInstallArgs UpdateInstallArgs::read(ArgReader& args) {
  return {args.string("version")};
}

Result<std::optional<ReleaseOffer>> check_for_release(const UpdaterReach& updater) {
  if (updater.settings.endpoints.empty()) return AppError::internal();
  auto answer = https_get({.url = updater.settings.endpoints.front(),
                           .accept = "application/json",
                           .max_bytes = kMaxManifestBytes},
                          updater.http);
  if (!answer) return answer.error();
  // The feed answers "no content" while it offers nothing.
  if (answer->status == 204) return std::optional<ReleaseOffer>();
  if (answer->status != 200) return AppError::internal();
  auto offer = read_release_manifest(answer->body);
  if (!offer) return offer.error();
  if (!is_newer_version(offer->version, kAppVersion)) return std::optional<ReleaseOffer>();
  return std::optional<ReleaseOffer>(std::move(*offer));
}

Result<std::optional<UpdateCheck>> update_check(CommandContext& ctx, const NoArgs&) {
  auto offer = check_for_release(ctx.updater);
  if (!offer) return offer.error();
  if (!*offer) return std::optional<UpdateCheck>();
  return std::optional<UpdateCheck>(
      UpdateCheck{(*offer)->version, (*offer)->notes, (*offer)->server_version});
}

Result<void> update_install(CommandContext& ctx, const UpdateInstallArgs& args) {
  const auto executable = ctx.executable_path();
  if (is_installed_per_machine(executable)) return AppError::not_allowed();
  std::error_code error;
  if (!std::filesystem::is_regular_file(executable->parent_path() / kInstallationMarkerName, error)) {
    return AppError::not_allowed();
  }
  auto offer = check_for_release(ctx.updater);
  if (!offer) return offer.error();
  if (!*offer || (*offer)->version != args.version) return AppError::not_allowed();
  auto archive = download_verified(ctx.updater, **offer);
  if (!archive) return archive.error();
  if (auto installed = install_release(ctx.updater, *archive, *executable); !installed)
    return installed.error();
  return ctx.updater.start(*executable);
}

}  // namespace cva
