#include "commands/request_body.h"

#include <algorithm>
#include <charconv>

#include "core/secret.h"

namespace cva {
namespace {

constexpr std::size_t kUndeclaredStartBytes = 64 * 1024;
constexpr std::size_t kReadPieceBytes = 256 * 1024;

// Moves the bytes to a buffer of at least `capacity`, wiping the old one.
void grow_wiping(Bytes& bytes, std::size_t capacity) {
  Bytes grown;
  grown.reserve(capacity);
  grown.assign(bytes.begin(), bytes.end());
  wipe_bytes(bytes);
  bytes = std::move(grown);
}

}  // namespace

std::optional<std::uint64_t> parse_body_length(std::string_view text) {
  std::uint64_t length = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return length;
}

std::optional<Bytes> read_request_body(std::optional<std::uint64_t> declared_length, const BodyRead& read) {
  if (declared_length && *declared_length > kMaxRequestBodyBytes) return std::nullopt;
  Bytes body;
  // One more byte than declared, so that reaching the end needs no larger buffer.
  body.reserve(declared_length ? static_cast<std::size_t>(*declared_length) + 1 : kUndeclaredStartBytes);
  for (;;) {
    if (body.size() == body.capacity()) {
      if (body.size() > kMaxRequestBodyBytes) break;
      grow_wiping(body, std::min(body.capacity() * 2, kMaxRequestBodyBytes + 1));
    }
    const std::size_t offset = body.size();
    const std::size_t room = std::min(body.capacity() - offset, kReadPieceBytes);
    body.resize(offset + room);  // within capacity: no reallocation
    const std::ptrdiff_t n = read(std::span(body.data() + offset, room));
    body.resize(offset + static_cast<std::size_t>(std::max<std::ptrdiff_t>(n, 0)));
    if (n < 0) break;
    if (n == 0) return body;
  }
  wipe_bytes(body);
  return std::nullopt;
}

void wipe_bytes(Bytes& bytes) {
  secure_zero(bytes.data(), bytes.capacity());
  bytes.clear();
  bytes.shrink_to_fit();
}

}  // namespace cva
