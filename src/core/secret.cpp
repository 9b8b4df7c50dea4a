/*
 * Owns secret bytes in a heap buffer and overwrites them before the memory is released. Moves hand
 * the buffer over and leave the source empty, so one object is responsible for wiping it. Growth,
 * assignment and destruction keep to the same order: wipe first, then free.
 */
#include "core/secret.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace cva {

void secure_zero(void* data, std::size_t size) {
  if (data && size) sodium_memzero(data, size);
}

SecretBytes::SecretBytes(std::size_t size)
    : data_(size ? new std::uint8_t[size]() : nullptr), size_(size), capacity_(size) {}

SecretBytes::SecretBytes(std::span<const std::uint8_t> bytes) : SecretBytes(bytes.size()) {
  if (!bytes.empty()) std::memcpy(data_.get(), bytes.data(), bytes.size());
}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : data_(std::move(other.data_)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  // Without this test a self-move would wipe the secret it is meant to keep.
  if (this != &other) {
    wipe();
    data_ = std::move(other.data_);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

SecretBytes::~SecretBytes() { wipe(); }

void SecretBytes::wipe() {
  // Wipes the whole capacity, not just `size_`, and must run before reset frees the buffer.
  secure_zero(data_.get(), capacity_);
  data_.reset();
  size_ = 0;
  capacity_ = 0;
}

void SecretBytes::truncate(std::size_t size) {
  if (size >= size_) return;
  secure_zero(data_.get() + size, size_ - size);
  size_ = size;
}

// `bytes` must not point into this buffer, which growth wipes before the new bytes are copied.
void SecretBytes::append(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  if (size_ + bytes.size() > capacity_) {
    // Holding 10 of 10 bytes and adding 4 gives max(14, 20) = 20, so repeated appends seldom
    // reallocate.
    const std::size_t capacity = std::max(size_ + bytes.size(), capacity_ * 2);
    std::unique_ptr<std::uint8_t[]> grown(new std::uint8_t[capacity]());
    if (size_) std::memcpy(grown.get(), data_.get(), size_);
    secure_zero(data_.get(), capacity_);
    data_ = std::move(grown);
    capacity_ = capacity;
  }
  std::memcpy(data_.get() + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
}

void SecretBytes::clear() { wipe(); }

}  // namespace cva
