/*
 * Loads and saves the list of names that launchers were written under. Reading is forgiving
 * towards the caller, as a bad file counts as an empty list, but strict about the file's form;
 * each name is validated again, since the file may have changed since it was written.
 */
#include "desktop/shortcut_record.h"

#include <nlohmann/json.hpp>

#include <set>

#include "core/file_io.h"
#include "desktop/shortcut_name.h"

namespace cva {
namespace {

using OrderedJson = nlohmann::ordered_json;

// Parses the record's text, refusing a key that appears twice in the top object (the library would keep the
// last one silently).
std::optional<nlohmann::json> parse_without_repeated_keys(std::string_view text) {
  std::set<std::string> keys;
  bool repeated = false;
  auto callback = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    // Depth 1 is the top object; keys of nested objects may repeat.
    if (event == nlohmann::json::parse_event_t::key && depth == 1) {
      repeated = repeated || !keys.insert(parsed.get<std::string>()).second;
    }
    return true;
  };
  auto json = nlohmann::json::parse(text, callback, /*allow_exceptions=*/false);
  if (json.is_discarded() || repeated) return std::nullopt;
  return json;
}

}  // namespace

std::vector<std::string> read_shortcut_record(const std::filesystem::path& path) {
  auto bytes = read_file_limited(path, kMaxShortcutRecordBytes);
  if (!bytes || !*bytes) return {};
  auto json = parse_without_repeated_keys(
      std::string_view(reinterpret_cast<const char*>((*bytes)->data()), (*bytes)->size()));
  // Two members, of which both are these, means there is no other key.
  if (!json || !json->is_object() || json->size() != 2 || !json->contains("v") || !json->contains("names")) {
    return {};
  }
  const auto& version = (*json)["v"];
  const auto& names = (*json)["names"];
  // The writer puts 1, but a number from 0 to 255 is accepted.
  if (!version.is_number() || version.get<double>() < 0 || version.get<double>() > 255 || !names.is_array()) {
    return {};
  }
  std::vector<std::string> kept;
  for (const auto& name : names) {
    // One entry that is no string discards the whole list, whereas an invalid name below loses
    // only itself.
    if (!name.is_string()) return {};
  }
  for (const auto& name : names) {
    const auto& text = name.get_ref<const std::string&>();
    if (validate_shortcut_name(text)) kept.push_back(text);
  }
  return kept;
}

Result<void> write_shortcut_record(const std::filesystem::path& path, const std::vector<std::string>& names) {
  OrderedJson record = OrderedJson::object();
  // The ordered type keeps "v" in front; the plain one would sort "names" first.
  record["v"] = 1;
  record["names"] = names;
  std::string text;
  try {
    // dump throws when a name is not valid UTF-8.
    text = record.dump(2);
  } catch (const nlohmann::json::exception&) {
    return AppError::internal();
  }
  if (!write_file_atomically(path, as_bytes(text))) return AppError::io();
  return {};
}

}  // namespace cva
