#include "core/start_flag.h"

namespace cva {

Expected<std::optional<std::string>, std::string> single_flag_value(const std::vector<std::string>& args,
                                                                    std::string_view flag,
                                                                    std::string_view value_name) {
  std::optional<std::string> value;
  for (const auto& arg : args) {
    if (arg.compare(0, flag.size(), flag) != 0) continue;
    if (value) return Unexpected{std::string(flag) + " may be given once"};
    value = arg.substr(flag.size());
    if (value->empty())
      return Unexpected{std::string(flag) + " needs " + std::string(value_name) + " after the ="};
  }
  return value;
}

}  // namespace cva
