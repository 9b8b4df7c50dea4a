#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "file_io.h"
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
    if (!publish(key)) return KeyFailure::io;
    // The winner of a race may be another process: the stored key is the one to use.
    auto stored = load();
    if (!stored && stored.error() == KeyFailure::absent) return KeyFailure::io;
    return stored;
  }

 private:
  // The key file appears whole or not at all; an existing one is left as it is.
  bool publish(const SecretBytes& key) {
    const std::filesystem::path temp = temp_sibling_path(file_);
    bool published = write_new_file_synced(temp, key.span()) && ::chmod(temp.c_str(), mode_) == 0 &&
                     (::link(temp.c_str(), file_.c_str()) == 0 || errno == EEXIST);
    ::unlink(temp.c_str());
    if (published) (void)sync_directory(file_.parent_path());
    return published;
  }

  std::filesystem::path file_;
  mode_t mode_;
};

}  // namespace

std::unique_ptr<KeyStore> make_key_file_store(std::filesystem::path file, unsigned mode) {
  return std::make_unique<KeyFileStore>(std::move(file), mode);
}

}  // namespace cva
