#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/secret.h"

namespace cva {

// Zeroes every buffer it takes back, so the copies that the JSON library makes of secret values do not linger
// in freed memory. A text short enough to sit inside its string object never reaches it.
template <class T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept {
    secure_zero(static_cast<void*>(p), n * sizeof(T));
    std::allocator<T>().deallocate(p, n);
  }
  template <class U>
  bool operator==(const WipingAllocator<U>&) const noexcept {
    return true;
  }
};

using WipedString = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;
// Objects keep their members in ascending byte order of the names, as `dump` then writes them.
using WipedJson = nlohmann::basic_json<std::map, std::vector, WipedString, bool, std::int64_t, std::uint64_t,
                                       double, WipingAllocator>;
// Objects keep their members in the order they were added.
using WipedOrderedJson = nlohmann::basic_json<nlohmann::ordered_map, std::vector, WipedString, bool,
                                              std::int64_t, std::uint64_t, double, WipingAllocator>;

}  // namespace cva
