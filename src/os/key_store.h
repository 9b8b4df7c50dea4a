#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "core/expected.h"
#include "core/secret.h"
#include "os/app_dirs.h"

namespace cva {

// Who may open a protected file: the same user, or any account of this computer.
enum class ProtectionScope : std::uint8_t { user = 1, machine = 2 };

// Where the key of a protected file is kept. Every file records it, so a file is always opened with the key
// it was sealed with, even when new files have since been given keys from another place.
enum class KeyPlace : std::uint8_t { secret_service = 1, key_file = 2 };

// absent: no key is stored there, so nothing sealed with one can be opened. io: a key that exists but cannot
// be read, or a place that cannot be reached; never a reason to treat a file as damaged.
enum class KeyFailure : std::uint8_t { absent, io };

inline constexpr std::size_t kProtectionKeyBytes = 32;
// The key file's name, in the per-user and in the machine folder.
inline constexpr char kProtectionKeyFileName[] = ".protection-key";

using KeyLookup = Expected<SecretBytes, KeyFailure>;

// One place that keeps the key of one scope.
class KeyStore {
 public:
  virtual ~KeyStore() = default;
  // The stored key; never makes one.
  virtual KeyLookup load() = 0;
  // The stored key, or a new random one stored first. Racing callers, in any process, all get the same key.
  virtual KeyLookup load_or_create() = 0;
};

// A file of exactly the key's bytes with the given permission bits, published through a hard link so that the
// first of two writers wins and no reader sees a part.
std::unique_ptr<KeyStore> make_key_file_store(std::filesystem::path file, unsigned mode);

// The desktop's Secret Service, or nullptr when none runs now or its default collection is missing or locked:
// keys are kept there only where that needs no prompt, and neither a session bus nor the service is ever
// started for it. `lock_file` serialises first-time creation between processes.
std::unique_ptr<KeyStore> open_secret_service_key_store(const std::filesystem::path& lock_file);

struct PlacedKey {
  KeyPlace place;
  SecretBytes key;
};

// Opens the Secret Service store, or gives nullptr where there is none.
using SecretServiceOpener = std::function<std::unique_ptr<KeyStore>()>;

// The keys of both scopes.
// - user: new files get the Secret Service key when that store opens, else the key file in the per-user
//   folder; a file is opened only with the key of the place it records, and a place that is not there is I/O.
// - machine: the key file in the machine folder; without a machine folder every use is I/O.
// The Secret Service is opened at most once, and only when a user-scope file is sealed or one that records it
// is opened: reaching it can take longer than everything else a start does.
class KeySource {
 public:
  KeySource(std::unique_ptr<KeyStore> user_key_file, std::unique_ptr<KeyStore> machine_key_file,
            SecretServiceOpener open_secret_service);

  // The key for a file about to be sealed, made on first use.
  Expected<PlacedKey, KeyFailure> key_for_new_file(ProtectionScope scope);
  // The key a sealed file names; never made here.
  KeyLookup existing_key(ProtectionScope scope, KeyPlace place);

 private:
  KeyStore* secret_service();

  std::unique_ptr<KeyStore> user_key_file_;
  std::unique_ptr<KeyStore> machine_key_file_;
  SecretServiceOpener open_secret_service_;
  std::optional<std::unique_ptr<KeyStore>> secret_service_;  // empty until first asked for
};

// Key files only: ".protection-key" in the per-user folder (0600) and in the machine folder (0644, since any
// account of this computer may open a machine-scope file).
KeySource make_key_file_source(const AppDirs& dirs);

// What the host uses: the key files, with the Secret Service for new user-scope files when it runs then.
KeySource make_host_key_source(const AppDirs& dirs);

}  // namespace cva
