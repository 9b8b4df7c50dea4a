#include "connection/connection_json.h"

#include <algorithm>

#include "core/secret_json_reader.h"

namespace cva {
namespace {

constexpr std::uint64_t kIntegerCap = 1ull << 32;

}  // namespace

std::optional<FlatJsonObject> FlatJsonObject::parse(std::span<const std::uint8_t> text) {
  SecretJsonReader reader(text);
  FlatJsonObject object;
  const bool parsed = reader.whole_object([&](SecretString name) {
    if (object.find(name.view())) return false;
    Member member{std::string(name.view()), std::uint64_t{0}};
    if (reader.consume('"')) {
      auto value = reader.string();
      if (!value) return false;
      member.value = std::move(*value);
    } else {
      auto value = reader.non_negative_integer(kIntegerCap);
      if (!value) return false;
      member.value = *value;
    }
    object.members_.push_back(std::move(member));
    return true;
  });
  if (!parsed) return std::nullopt;
  return object;
}

bool FlatJsonObject::has_exactly(std::initializer_list<std::string_view> names) const {
  if (names.size() != members_.size()) return false;
  return std::all_of(names.begin(), names.end(),
                     [this](std::string_view name) { return find(name) != nullptr; });
}

const std::uint64_t* FlatJsonObject::integer(std::string_view name) const {
  const Member* member = find(name);
  return member ? std::get_if<std::uint64_t>(&member->value) : nullptr;
}

const SecretString* FlatJsonObject::string(std::string_view name) const {
  const Member* member = find(name);
  return member ? std::get_if<SecretString>(&member->value) : nullptr;
}

const FlatJsonObject::Member* FlatJsonObject::find(std::string_view name) const {
  for (const auto& member : members_) {
    if (member.name == name) return &member;
  }
  return nullptr;
}

}  // namespace cva
