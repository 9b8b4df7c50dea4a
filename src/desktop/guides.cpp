/*
 * Turns a guide or provider key into a request to the desktop. The read functions match an
 * argument against the keys of a fixed table and keep its index; the open functions use that index
 * on the same table, so the caller supplies no path or address.
 */
#include "desktop/guides.h"

#include <algorithm>

namespace cva {
namespace {

template <class Table>
constexpr auto keys_of(const Table& table) {
  // Keeps the table's order, because an index found among these keys is later used on the table
  // itself: "server_aws" is 1 in both.
  std::array<std::string_view, std::tuple_size_v<Table>> keys{};
  std::transform(table.begin(), table.end(), keys.begin(), [](const auto& entry) { return entry.key; });
  return keys;
}

constexpr auto kGuideKeys = keys_of(kGuides);
constexpr auto kProviderKeys = keys_of(kProviderSites);

}  // namespace

OpenGuideArgs OpenGuideArgs::read(ArgReader& args) { return {args.one_of("guide", kGuideKeys)}; }

OpenProviderSiteArgs OpenProviderSiteArgs::read(ArgReader& args) {
  return {args.one_of("provider", kProviderKeys)};
}

Result<void> open_guide(CommandContext& ctx, const OpenGuideArgs& args) {
  auto executable = ctx.executable_path();
  if (!executable || !executable->has_parent_path()) return AppError::io();
  const std::filesystem::path guide =
      executable->parent_path() / "resources" / "guides" / kGuides.at(args.guide).file_name;
  std::error_code error;
  // With an error code passed, a missing file gives false instead of an exception.
  if (!std::filesystem::is_regular_file(guide, error)) return AppError::io();
  auto uri = file_uri(guide);
  if (!uri) return AppError::io();
  if (!ctx.open_uri(*uri)) return AppError::internal();
  return {};
}

Result<void> open_provider_site(CommandContext& ctx, const OpenProviderSiteArgs& args) {
  if (!ctx.open_uri(std::string(kProviderSites.at(args.provider).address))) return AppError::internal();
  return {};
}

}  // namespace cva
