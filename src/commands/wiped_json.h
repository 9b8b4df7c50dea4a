#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>

#include "core/util.h"

namespace cva {

// Objects keep their members in the order they were built, so replies come out in the order written.
using Json = nlohmann::ordered_json;

// Zeroes every string of `value`, then leaves it null. Object keys are names, not secrets, and stay as they are.
void wipe_json(Json& value);

// Parses a call's arguments: one JSON object with only white space around it. Each string is decoded into
// wiped storage and copied once, at its final size, into the result, so parsing frees no unwiped copy of a
// secret; the JSON library's own parser would. Nothing for text that is not such an object.
std::optional<Json> parse_json_object(std::span<const std::uint8_t> text);

// `value` as compact JSON text, written straight into a buffer of its final size (invalid UTF-8 replaced).
Bytes json_text(const Json& value);
// The same text, then `value` wiped: for an answer that may carry a secret.
Bytes take_json_text(Json& value);

// Json that wipes its strings when it goes, for arguments that may carry secrets.
class WipedArgs : public Json {
 public:
  WipedArgs() : Json(Json::object()) {}
  WipedArgs(Json&& value) noexcept : Json(std::move(value)) {}
  WipedArgs(WipedArgs&& other) noexcept = default;
  WipedArgs& operator=(WipedArgs&& other) noexcept {
    wipe_json(*this);
    Json::operator=(std::move(static_cast<Json&>(other)));
    return *this;
  }
  WipedArgs(const WipedArgs&) = delete;
  WipedArgs& operator=(const WipedArgs&) = delete;
  ~WipedArgs() { wipe_json(*this); }
};

}  // namespace cva
