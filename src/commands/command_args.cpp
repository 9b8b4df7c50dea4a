/*
 * Turns the JSON arguments of one call into typed values. The typed reads get their value from
 * find and report a wrong type through refuse, then return an empty or zero value. Such a value
 * can also be a genuine argument, so a caller has to ask failed() before using what it read.
 */
#include "commands/command_args.h"

namespace cva {

// A null result means a refusal is already recorded, so callers just return their default. An
// explicit JSON null counts as present and is left to the caller's type check. The pointer leads
// into the request's own arguments and lasts only as long as they do.
const Json* ArgReader::find(std::string_view key) {
  if (failed()) return nullptr;
  if (!request_.args.is_object()) {
    refuse(key, "arguments are not an object");
    return nullptr;
  }
  auto it = request_.args.find(key);
  if (it == request_.args.end()) {
    refuse(key, "missing required key");
    return nullptr;
  }
  return &*it;
}

void ArgReader::refuse(std::string_view key, std::string_view problem) {
  if (failed()) return;
  // For example, upload_hash without its handle gives "invalid args `handle` for command
  // `upload_hash`: missing required key".
  refusal_ = "invalid args `" + std::string(key) + "` for command `" + request_.name + "`: " + std::string(problem);
}

std::string ArgReader::string(std::string_view key) {
  const Json* value = find(key);
  if (!value) return {};
  if (!value->is_string()) {
    refuse(key, "expected a string");
    return {};
  }
  return value->get<std::string>();
}

// The 0 returned on refusal is also the index of the first allowed key; only failed() tells them
// apart.
std::size_t ArgReader::one_of(std::string_view key, std::span<const std::string_view> allowed) {
  const Json* value = find(key);
  if (!value) return 0;
  if (value->is_string()) {
    const auto& text = value->get_ref<const std::string&>();
    for (std::size_t i = 0; i < allowed.size(); ++i) {
      if (allowed[i] == text) return i;
    }
  }
  // A non-string and an unknown string end here alike; for the keys "a" and "b" the text is
  // "expected one of `a`, `b`".
  std::string expected = "expected one of";
  for (std::size_t i = 0; i < allowed.size(); ++i) expected += (i == 0 ? " `" : ", `") + std::string(allowed[i]) + "`";
  refuse(key, expected);
  return 0;
}

SecretString ArgReader::secret_string(std::string_view key) {
  const Json* value = find(key);
  if (!value) return {};
  if (!value->is_string()) {
    refuse(key, "expected a string");
    return {};
  }
  // get_ref makes no plain string copy of its own, unlike the get used for ordinary strings.
  return SecretString(value->get_ref<const std::string&>());
}

bool ArgReader::boolean(std::string_view key) {
  const Json* value = find(key);
  if (!value) return false;
  if (!value->is_boolean()) {
    refuse(key, "expected a boolean");
    return false;
  }
  return value->get<bool>();
}

std::optional<std::int64_t> ArgReader::signed_value(const Json& value) const {
  // The unsigned test comes first because is_number_integer() is true for unsigned numbers too.
  // 9223372036854775808 is one above the signed maximum and gives nullopt instead of wrapping to a
  // negative number.
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(v);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

std::optional<std::uint64_t> ArgReader::unsigned_value(const Json& value) const {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) {
    // A number may be stored as signed although it is not negative, so the sign is checked: 5
    // passes, while -1 gives nullopt rather than a huge value. Fractions, even 3.0, match neither
    // test.
    const auto v = value.get<std::int64_t>();
    if (v < 0) return std::nullopt;
    return static_cast<std::uint64_t>(v);
  }
  return std::nullopt;
}

std::vector<std::string> ArgReader::string_list(std::string_view key) {
  const Json* value = find(key);
  if (!value) return {};
  if (!value->is_array()) {
    refuse(key, "expected a list of strings");
    return {};
  }
  std::vector<std::string> out;
  out.reserve(value->size());
  for (const auto& item : *value) {
    if (!item.is_string()) {
      refuse(key, "expected a list of strings");
      // One wrong item rejects the whole list, and the strings gathered so far are dropped.
      return {};
    }
    out.push_back(item.get<std::string>());
  }
  return out;
}

std::optional<std::string> ArgReader::optional_string(std::string_view key) {
  // Lets string() record the refusal when the arguments are not an object. The result then holds
  // an empty string, not nullopt, which stands only for an absent or null key.
  if (failed() || !request_.args.is_object()) return string(key);
  auto it = request_.args.find(key);
  if (it == request_.args.end() || it->is_null()) return std::nullopt;
  return string(key);
}

Json ArgReader::any(std::string_view key) {
  const Json* value = find(key);
  return value ? *value : Json();
}

ProgressChannel ArgReader::channel(std::string_view key) {
  const Json* value = find(key);
  if (!value) return {};
  // Accepts just the form {"__cvaChannel": 1}, here with id 1; a second key, a negative id or a
  // fraction is refused. The channel keeps the address of main_, which must therefore outlive it.
  if (value->is_object() && value->size() == 1) {
    auto id = value->find("__cvaChannel");
    if (id != value->end()) {
      if (auto channel_id = unsigned_value(*id)) return ProgressChannel(*channel_id, &main_, request_.channel_sink);
    }
  }
  refuse(key, "expected a channel");
  return {};
}

std::optional<std::string> ArgReader::optional_header(std::string_view name) {
  if (failed() || !request_.raw) return std::nullopt;
  auto it = request_.raw->headers.find(name);
  if (it == request_.raw->headers.end()) return std::nullopt;
  return it->second;
}

std::optional<Bytes> ArgReader::take_raw_body() {
  if (failed() || !request_.raw) return std::nullopt;
  // Moves the bytes out, so the body can be taken once; the headers stay readable afterwards.
  return std::move(request_.raw->bytes);
}

}  // namespace cva
