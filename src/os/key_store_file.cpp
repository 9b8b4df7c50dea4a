#include <utility>

#include "core/file_io.h"
#include "os/create_once.h"
#include "os/key_store.h"

namespace cva {
namespace {

class KeyFileStore final : public KeyStore {
 public:
  KeyFileStore(std::filesystem::path file, unsigned mode) : file_(std::move(file)), mode_(mode) {}

  KeyLookup load() override {
    auto read = read_file_limited(file_, kProtectionKeyBytes);
    if (!read) return KeyFailure::io;  // including a longer file: never replaced, never taken as damage
    if (!*read) return KeyFailure::absent;
    Bytes& bytes = **read;
    SecretBytes key(bytes);
    secure_zero(bytes.data(), bytes.size());
    if (key.size() != kProtectionKeyBytes) return KeyFailure::io;
    return key;
  }

  KeyLookup load_or_create() override {
    if (auto existing = load(); existing || existing.error() == KeyFailure::io) return existing;
    if (!create_private_directories(file_.parent_path())) return KeyFailure::io;
    SecretBytes key(kProtectionKeyBytes);
    random_bytes(key.span());
    // An existing key file is left as it is; the key file appears whole or not at all.
    if (!create_file_once(file_, key.span(), mode_)) return KeyFailure::io;
    // The winner of a race may be another process: the stored key is the one to use.
    auto stored = load();
    if (!stored && stored.error() == KeyFailure::absent) return KeyFailure::io;
    return stored;
  }

 private:
  std::filesystem::path file_;
  unsigned mode_;
};

}  // namespace

std::unique_ptr<KeyStore> make_key_file_store(std::filesystem::path file, unsigned mode) {
  return std::make_unique<KeyFileStore>(std::move(file), mode);
}

}  // namespace cva
