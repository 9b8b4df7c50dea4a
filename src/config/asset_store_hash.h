#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The hashing of the asset store's perfect-hash index, shared by the build-time generator and the runtime so
// that both place every path in the same slot.
namespace cva {

struct SipHash128 {
  std::uint64_t h1;
  std::uint64_t h2;
};

namespace siphash_detail {

struct State {
  std::uint64_t v0, v1, v2, v3;

  constexpr void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  template <int Rounds>
  constexpr void rounds() {
    for (int i = 0; i < Rounds; ++i) round();
  }

  constexpr std::uint64_t folded() const { return v0 ^ v1 ^ v2 ^ v3; }
};

constexpr std::uint64_t load_le(std::string_view bytes, std::size_t at, std::size_t count) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < count; ++i) {
    word |= std::uint64_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  }
  return word;
}

}  // namespace siphash_detail

// SipHash with 128-bit output and the given numbers of compression and finalization rounds; h1 and h2 are the
// first and second output words (the first and last eight output bytes, little-endian).
template <int CompressionRounds, int FinalizationRounds>
constexpr SipHash128 siphash_128(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) {
  siphash_detail::State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL ^ 0xeeULL,
                          k0 ^ 0x6c7967656e657261ULL, k1 ^ 0x7465646279746573ULL};
  const std::size_t whole = bytes.size() - bytes.size() % 8;
  for (std::size_t at = 0; at < whole; at += 8) {
    const std::uint64_t m = siphash_detail::load_le(bytes, at, 8);
    s.v3 ^= m;
    s.rounds<CompressionRounds>();
    s.v0 ^= m;
  }
  const std::uint64_t last = (std::uint64_t{bytes.size() & 0xff} << 56) |
                             siphash_detail::load_le(bytes, whole, bytes.size() - whole);
  s.v3 ^= last;
  s.rounds<CompressionRounds>();
  s.v0 ^= last;

  s.v2 ^= 0xee;
  s.rounds<FinalizationRounds>();
  const std::uint64_t h1 = s.folded();
  s.v1 ^= 0xdd;
  s.rounds<FinalizationRounds>();
  return {h1, s.folded()};
}

struct DisplacementPair {
  std::uint32_t d1;
  std::uint32_t d2;
};

// The three 32-bit parts of a path's hash: g picks the displacement pair, f1 and f2 are displaced by it.
struct PathHash {
  std::uint32_t g;
  std::uint32_t f1;
  std::uint32_t f2;
};

constexpr PathHash hash_path(std::uint64_t key, std::string_view path) {
  const SipHash128 h = siphash_128<1, 3>(0, key, path);
  return {static_cast<std::uint32_t>(h.h1 >> 32), static_cast<std::uint32_t>(h.h1),
          static_cast<std::uint32_t>(h.h2)};
}

// Wraps modulo 2^32 by design; the caller reduces it modulo the number of slots.
constexpr std::uint32_t displaced_hash(const PathHash& hash, DisplacementPair pair) {
  return pair.d2 + hash.f1 * pair.d1 + hash.f2;
}

}  // namespace cva
