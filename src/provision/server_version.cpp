/*
 * Checks version text character by character, counting digits without converting them, so a long
 * group cannot overflow a number.
 */
#include "provision/server_version.h"

#include <algorithm>

namespace cva {

bool is_dotted_triple(std::string_view text, std::size_t max_group_digits) {
  int groups = 0;
  std::size_t run = 0;
  for (const char c : text) {
    if (c == '.') {
      if (run == 0) return false;
      ++groups;
      run = 0;
    } else if (c < '0' || c > '9' || ++run > max_group_digits) {
      return false;
    }
  }
  // "1.2" fails with one dot, and "1.2." with an empty last group.
  return run > 0 && groups == 2;
}

bool is_valid_server_version(std::string_view text) {
  const std::size_t split = text.find_first_of("-+");
  // Without a suffix, split is npos and the whole text is taken; "1.2.3-rc.1" splits into "1.2.3"
  // and "rc.1".
  if (!is_dotted_triple(text.substr(0, split), 5)) return false;
  if (split == std::string_view::npos) return true;
  const std::string_view rest = text.substr(split + 1);
  return !rest.empty() && rest.size() <= 40 && std::all_of(rest.begin(), rest.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-';
  });
}

}  // namespace cva
