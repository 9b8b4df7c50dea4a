#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "core/secret.h"

namespace cva {

// Reads the pieces of strict JSON text by hand, so that every decoded string lands only in wiped storage: the
// JSON library's own reader keeps unwiped copies of the tokens it scans.
class SecretJsonReader {
 public:
  explicit SecretJsonReader(std::span<const std::uint8_t> text) : text_(text) {}

  // The whole text as one JSON object with only white space around it. `on_member(name)` is called with the
  // reader at the member's value, which it must read; it returns false to refuse the text.
  template <class OnMember>
  bool whole_object(OnMember on_member);
  // One JSON object at the reader's position, after white space; the same contract for `on_member`.
  template <class OnMember>
  bool object(OnMember on_member);

  bool at_end() const { return pos_ == text_.size(); }
  void skip_white_space();
  bool consume(char c);
  bool next_is(char c) const { return !at_end() && peek() == c; }
  // Consumes `word` (such as "null") when the text continues with it.
  bool consume_word(std::string_view word);

  // A JSON string after its opening quote, decoded; nothing for a raw control character, a bad or lone
  // surrogate escape, an unknown escape, a missing closing quote or text that is not UTF-8.
  std::optional<SecretString> string();
  // Passes over one JSON value of any kind, nested at most `max_depth` deep; false when it is not JSON.
  bool skip_value(int max_depth = 64);
  // The text of one JSON number as the grammar has it; a digit after a leading zero is left unread.
  std::optional<std::string_view> number();
  // A JSON number; nothing unless it is a non-negative integer without fraction or exponent. Values past
  // `cap` read as `cap`.
  std::optional<std::uint64_t> non_negative_integer(std::uint64_t cap);

 private:
  char peek() const { return static_cast<char>(text_[pos_]); }
  bool next_is_digit() const { return !at_end() && peek() >= '0' && peek() <= '9'; }
  std::optional<char32_t> hex4();
  bool unicode_escape(SecretString& out);
  bool skip_number();
  void skip_digits();

  std::span<const std::uint8_t> text_;
  std::size_t pos_ = 0;
};

template <class OnMember>
bool SecretJsonReader::whole_object(OnMember on_member) {
  if (!object(on_member)) return false;
  skip_white_space();
  return at_end();
}

template <class OnMember>
bool SecretJsonReader::object(OnMember on_member) {
  skip_white_space();
  if (!consume('{')) return false;
  skip_white_space();
  if (!consume('}')) {
    do {
      skip_white_space();
      if (!consume('"')) return false;
      auto name = string();
      skip_white_space();
      if (!name || !consume(':')) return false;
      skip_white_space();
      if (!on_member(std::move(*name))) return false;
      skip_white_space();
    } while (consume(','));
    if (!consume('}')) return false;
  }
  return true;
}

}  // namespace cva
