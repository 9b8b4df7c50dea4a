#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace cva {

// Wipes memory with writes the compiler may not remove.
void secure_zero(void* data, std::size_t size);

// Bytes that hold a secret (keys, tokens, decrypted contents). They are zeroed when released or replaced,
// never copied implicitly, and have no printing operator.
class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(std::size_t size);
  SecretBytes(std::span<const std::uint8_t> bytes);
  SecretBytes(SecretBytes&& other) noexcept;
  SecretBytes& operator=(SecretBytes&& other) noexcept;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  ~SecretBytes();

  static SecretBytes copy_of(std::span<const std::uint8_t> bytes) { return SecretBytes(bytes); }

  std::uint8_t* data() { return data_.get(); }
  const std::uint8_t* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::span<std::uint8_t> span() { return {data_.get(), size_}; }
  std::span<const std::uint8_t> span() const { return {data_.get(), size_}; }
  // Drops bytes past `size`, wiping them; never grows.
  void truncate(std::size_t size);
  // Appends bytes; any old buffer is wiped before it is released.
  void append(std::span<const std::uint8_t> bytes);
  void clear();

 private:
  void wipe();

  std::unique_ptr<std::uint8_t[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Text that holds a secret; the same wiping rules as SecretBytes.
class SecretString {
 public:
  SecretString() = default;
  explicit SecretString(std::string_view text)
      : bytes_(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())) {}
  explicit SecretString(SecretBytes bytes) : bytes_(std::move(bytes)) {}

  std::string_view view() const {
    return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
  }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  const SecretBytes& bytes() const { return bytes_; }
  void append(std::string_view text) {
    bytes_.append(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }

 private:
  SecretBytes bytes_;
};

}  // namespace cva
