#include "commands/wiped_json.h"

#include <charconv>
#include <cstdlib>
#include <string>

#include "core/secret.h"
#include "core/secret_json_reader.h"

namespace cva {
namespace {

// Deeper nesting than any call needs; it bounds the reader's recursion.
constexpr int kMaxDepth = 128;

void wipe_string(std::string& text) {
  secure_zero(text.data(), text.capacity());
  text.clear();
}

std::optional<Json> number_value(std::string_view text) {
  const bool integral = text.find_first_of(".eE") == std::string_view::npos;
  if (integral && text.starts_with('-')) {
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc() && end == text.data() + text.size()) return Json(value);
  } else if (integral) {
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc() && end == text.data() + text.size()) return Json(value);
  }
  // Fractions, exponents and integers past 64 bits become doubles, as the JSON library reads them.
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return Json(value);
}

Json string_value(const SecretString& text) {
  Json value(Json::value_t::string);
  value.get_ref<std::string&>().assign(text.view());
  return value;
}

std::optional<Json> read_value(SecretJsonReader& reader, int depth);

std::optional<Json> read_array(SecretJsonReader& reader, int depth) {
  Json array = Json::array();
  reader.skip_white_space();
  if (reader.consume(']')) return array;
  do {
    auto item = read_value(reader, depth);
    if (!item) {
      wipe_json(array);
      return std::nullopt;
    }
    array.push_back(std::move(*item));
    reader.skip_white_space();
  } while (reader.consume(','));
  if (reader.consume(']')) return array;
  wipe_json(array);
  return std::nullopt;
}

std::optional<Json> read_object(SecretJsonReader& reader, int depth) {
  Json object = Json::object();
  auto refuse = [&object] {
    wipe_json(object);
    return std::nullopt;
  };
  reader.skip_white_space();
  if (reader.consume('}')) return object;
  do {
    reader.skip_white_space();
    if (!reader.consume('"')) return refuse();
    auto name = reader.string();
    reader.skip_white_space();
    if (!name || !reader.consume(':')) return refuse();
    auto member = read_value(reader, depth);
    if (!member) return refuse();
    // The later of two equal names wins, as in the JSON library.
    Json& slot = object[std::string(name->view())];
    wipe_json(slot);
    slot = std::move(*member);
    reader.skip_white_space();
  } while (reader.consume(','));
  if (reader.consume('}')) return object;
  return refuse();
}

std::optional<Json> read_value(SecretJsonReader& reader, int depth) {
  if (depth > kMaxDepth) return std::nullopt;
  reader.skip_white_space();
  if (reader.consume('{')) return read_object(reader, depth + 1);
  if (reader.consume('[')) return read_array(reader, depth + 1);
  if (reader.consume('"')) {
    auto text = reader.string();
    if (!text) return std::nullopt;
    return string_value(*text);
  }
  if (reader.consume_word("true")) return Json(true);
  if (reader.consume_word("false")) return Json(false);
  if (reader.consume_word("null")) return Json(nullptr);
  auto number = reader.number();
  if (!number) return std::nullopt;
  return number_value(*number);
}

// Counts what the serializer writes, or writes it into a buffer reserved beforehand.
class SizedOutput final : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  explicit SizedOutput(Bytes* out) : out_(out) {}
  void write_character(char c) override { write_characters(&c, 1); }
  void write_characters(const char* s, std::size_t length) override {
    if (out_) out_->insert(out_->end(), s, s + length);
    size_ += length;
  }
  std::size_t size() const { return size_; }

 private:
  Bytes* out_;
  std::size_t size_ = 0;
};

std::size_t serialize(const Json& value, Bytes* out) {
  auto output = std::make_shared<SizedOutput>(out);
  nlohmann::detail::serializer<Json> serializer(output, ' ', Json::error_handler_t::replace);
  serializer.dump(value, false, false, 0);
  return output->size();
}

}  // namespace

void wipe_json(Json& value) {
  switch (value.type()) {
    case Json::value_t::string: wipe_string(value.get_ref<std::string&>()); break;
    case Json::value_t::array:
    case Json::value_t::object:
      for (auto& item : value) wipe_json(item);
      break;
    default: break;
  }
  value = nullptr;
}

std::optional<Json> parse_json_object(std::span<const std::uint8_t> text) {
  SecretJsonReader reader(text);
  reader.skip_white_space();
  if (!reader.consume('{')) return std::nullopt;
  auto object = read_object(reader, 1);
  if (!object) return std::nullopt;
  reader.skip_white_space();
  if (reader.at_end()) return object;
  wipe_json(*object);
  return std::nullopt;
}

Bytes json_text(const Json& value) {
  Bytes text;
  text.reserve(serialize(value, nullptr));
  serialize(value, &text);
  return text;
}

Bytes take_json_text(Json& value) {
  Bytes text = json_text(value);
  wipe_json(value);
  return text;
}

}  // namespace cva
