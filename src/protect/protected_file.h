#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "core/app_error.h"
#include "core/secret.h"
#include "core/util.h"
#include "os/key_store.h"

namespace cva {

// A protected file is never longer: reads refuse more, and protection refuses contents that would make a
// longer file, since it could never be read back.
inline constexpr std::size_t kMaxProtectedFileBytes = 4 * 1024 * 1024;

struct ProtectedFileRead {
  enum class Outcome : std::uint8_t { plain, absent, io_error, undecryptable };
  Outcome outcome = Outcome::absent;
  SecretBytes plain;  // the contents when `outcome` is plain, else empty
};

// Seals `plain` for the scope. The same `entropy` is needed to open it again. "IO" when the scope's key
// cannot be had, "INTERNAL" when the result would be longer than kMaxProtectedFileBytes.
Result<Bytes> protect(std::span<const std::uint8_t> plain, std::span<const std::uint8_t> entropy,
                      ProtectionScope scope, KeySource& keys);

// Opens what `protect` made, with the key of the scope and place that it records. Never `absent`.
ProtectedFileRead unprotect(std::span<const std::uint8_t> sealed, std::span<const std::uint8_t> entropy,
                            KeySource& keys);

// `protect`, then the atomic write; "IO" when the write fails, leaving the old file in place.
Result<void> write_protected_file(const std::filesystem::path& path, std::span<const std::uint8_t> plain,
                                  std::span<const std::uint8_t> entropy, ProtectionScope scope,
                                  KeySource& keys);

// A missing file is absent; an unreadable or oversized file, or a key that cannot be had, is io_error; a file
// that does not open with its key and this entropy is undecryptable.
ProtectedFileRead read_protected_file(const std::filesystem::path& path,
                                      std::span<const std::uint8_t> entropy, KeySource& keys);

}  // namespace cva
