#include "provision/sql_runner.h"

#include <algorithm>

#include "provision/provision_http.h"

namespace cva {

std::optional<std::string_view> find_sql_state(std::string_view text) {
  constexpr std::string_view kMarker = "ERROR:";
  for (std::size_t at = text.find(kMarker); at != std::string_view::npos; at = text.find(kMarker, at + 1)) {
    std::size_t pos = at + kMarker.size();
    while (pos < text.size() &&
           (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r'))
      ++pos;
    const std::string_view candidate = text.substr(pos, 6);
    if (candidate.size() == 6 && candidate[5] == ':' &&
        std::all_of(candidate.begin(), candidate.end() - 1,
                    [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); })) {
      return candidate.substr(0, 5);
    }
  }
  return std::nullopt;
}

std::string_view sql_error_text(const JsonResponse& response) {
  if (response.json && response.json->is_object()) {
    const auto message = response.json->find("message");
    if (message != response.json->end() && message->is_string()) {
      const auto& text = message->get_ref<const WipedString&>();
      return {text.data(), text.size()};
    }
  }
  return response.text.view();
}

AppError sql_failure(std::optional<std::string_view> state, std::string_view error_text) {
  if (state == "22023" && error_text.find("setup is finished") != std::string_view::npos)
    return AppError::code("SETUP_DONE");
  return AppError(AppError::Kind::SupabaseRefused);
}

Result<WipedJson> sql_rows(const JsonResponse& response) {
  if (!response.json || !response.json->is_array()) return AppError(AppError::Kind::SupabaseRefused);
  return *response.json;
}

}  // namespace cva
