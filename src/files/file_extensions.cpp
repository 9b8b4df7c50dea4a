#include "files/file_extensions.h"

#include <algorithm>

namespace cva {
namespace {

char ascii_lower_char(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), ascii_lower_char);
  return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_lower_char(x) == ascii_lower_char(y);
         });
}

Result<std::vector<std::string>> normalize_extension_list(const std::vector<std::string>& entries,
                                                          std::span<const std::string_view> allowed,
                                                          std::size_t max_entries) {
  if (entries.empty() || entries.size() > max_entries) return AppError::not_allowed();
  std::vector<std::string> out;
  for (const auto& entry : entries) {
    const std::string_view text(entry);
    const std::size_t first = std::min(text.find_first_not_of('.'), text.size());
    std::string extension = ascii_lower(text.substr(first));
    if (std::find(allowed.begin(), allowed.end(), extension) == allowed.end()) return AppError::not_allowed();
    if (std::find(out.begin(), out.end(), extension) == out.end()) out.push_back(std::move(extension));
  }
  return out;
}

std::optional<std::string_view> extension_of(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name == "..") return std::nullopt;
  return name.substr(dot + 1);
}

}  // namespace cva
