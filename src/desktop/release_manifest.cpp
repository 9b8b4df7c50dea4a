/*
 * Reads a release manifest into an offer and compares versions. Lookups go through member and
 * string_member, which give nothing for a wrong type, so a document that failed to parse falls out
 * at the first required field. Versions are compared as numbers, and version_numbers decides both
 * what the manifest may offer and what is_newer_version can rank.
 */
#include "desktop/release_manifest.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <nlohmann/json.hpp>

namespace cva {
namespace {

// At most 999,999,999, which fits a 32-bit unsigned, so the conversion cannot overflow.
constexpr std::size_t kMaxVersionPartDigits = 9;

bool is_digits(std::string_view part) {
  return !part.empty() && std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The three numbers of "MAJOR.MINOR.PATCH" (each of at most nine digits).
std::optional<std::array<unsigned, 3>> version_numbers(std::string_view text) {
  // After this check there are exactly three runs of digits, so the loop needs no test for missing
  // parts or a failed conversion.
  if (!is_server_version(text)) return std::nullopt;
  std::array<unsigned, 3> numbers{};
  for (unsigned& number : numbers) {
    const std::size_t dot = std::min(text.find('.'), text.size());
    const std::string_view part = text.substr(0, dot);
    if (part.size() > kMaxVersionPartDigits) return std::nullopt;
    std::from_chars(part.data(), part.data() + part.size(), number);
    text.remove_prefix(std::min(dot + 1, text.size()));
  }
  return numbers;
}

// The pointer refers into `object` and is valid only as long as that is.
const nlohmann::json* member(const nlohmann::json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> string_member(const nlohmann::json& object, const char* name) {
  const auto* value = member(object, name);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

}  // namespace

bool is_server_version(std::string_view text) {
  int parts = 0;
  while (true) {
    const std::size_t dot = text.find('.');
    if (!is_digits(text.substr(0, dot))) return false;
    ++parts;
    if (dot == std::string_view::npos) return parts == 3;
    text.remove_prefix(dot + 1);
  }
}

bool is_newer_version(std::string_view offered, std::string_view running) {
  const auto a = version_numbers(offered);
  const auto b = version_numbers(running);
  // Compares from the major number down: 1.10.0 is newer than 1.9.9, though it sorts lower as
  // text.
  return a && b && *a > *b;
}

bool trusted_comment_names(std::string_view comment, std::string_view version) {
  while (!comment.empty()) {
    const std::size_t end = std::min(comment.find_first_of(" \t"), comment.size());
    // The whole word must match: "1.2.3" is not found in "v1.2.3" or "1.2.30".
    if (comment.substr(0, end) == version) return true;
    comment.remove_prefix(std::min(end + 1, comment.size()));
  }
  return false;
}

Result<ReleaseOffer> read_release_manifest(std::span<const std::uint8_t> manifest) {
  const auto json = nlohmann::json::parse(manifest.begin(), manifest.end(), nullptr, false);
  ReleaseOffer offer;
  auto version = string_member(json, "version");
  // Stricter than is_server_version: a part of ten digits is refused too, as it could not be
  // compared later.
  if (!version || !version_numbers(*version)) return AppError::internal();
  offer.version = std::move(*version);
  // A missing or null "notes" leaves the text empty, but another type fails the manifest.
  if (const auto* notes = member(json, "notes"); notes && !notes->is_null()) {
    if (!notes->is_string()) return AppError::internal();
    offer.notes = notes->get<std::string>();
  }
  // A missing or malformed server version is dropped without failing the offer.
  if (auto server = string_member(json, "serverVersion"); server && is_server_version(*server)) {
    offer.server_version = std::move(*server);
  }
  const auto* platforms = member(json, "platforms");
  const auto* entry = platforms ? member(*platforms, kReleasePlatform) : nullptr;
  auto url = entry ? string_member(*entry, "url") : std::nullopt;
  auto signature = entry ? string_member(*entry, "signature") : std::nullopt;
  if (!url || !url->starts_with("https://") || !signature) return AppError::internal();
  offer.archive_url = std::move(*url);
  offer.signature = std::move(*signature);
  return offer;
}

}  // namespace cva
