/*
 * Decides which KeyStore answers for a scope and a place. The two factories build a KeySource from
 * key files, and only the host's one adds an opener for the Secret Service. Sealing and opening
 * share the remembered result of that opener.
 */
#include "os/key_store.h"

#include <utility>

namespace cva {
namespace {

constexpr char kCreationLockName[] = ".protection-key.lock";

// A missing store is reported as io, not absent, because nothing is known about whether a key
// exists.
KeyLookup load_from(KeyStore* store) {
  if (!store) return KeyFailure::io;
  return store->load();
}

KeySource key_source_with(const AppDirs& dirs, SecretServiceOpener open_secret_service) {
  return KeySource(make_key_file_store(dirs.user / kProtectionKeyFileName, 0600),
                   dirs.machine ? make_key_file_store(*dirs.machine / kProtectionKeyFileName, 0644) : nullptr,
                   std::move(open_secret_service));
}

}  // namespace

KeySource::KeySource(std::unique_ptr<KeyStore> user_key_file, std::unique_ptr<KeyStore> machine_key_file,
                     SecretServiceOpener open_secret_service)
    : user_key_file_(std::move(user_key_file)),
      machine_key_file_(std::move(machine_key_file)),
      open_secret_service_(std::move(open_secret_service)) {}

KeyStore* KeySource::secret_service() {
  // An empty optional means "not asked yet", while one holding nullptr means "asked, none there";
  // a failed opening is thus not tried again by this KeySource.
  if (!secret_service_) secret_service_ = open_secret_service_ ? open_secret_service_() : nullptr;
  return secret_service_->get();
}

Expected<PlacedKey, KeyFailure> KeySource::key_for_new_file(ProtectionScope scope) {
  KeyStore* store = user_key_file_.get();
  KeyPlace place = KeyPlace::key_file;
  if (scope == ProtectionScope::machine) {
    store = machine_key_file_.get();
  } else if (KeyStore* service = secret_service()) {
    store = service;
    place = KeyPlace::secret_service;
  }
  if (!store) return KeyFailure::io;
  // A failure of the chosen store is final: the user key file does not step in for a Secret
  // Service that opened but gave no key.
  auto key = store->load_or_create();
  if (!key) return key.error();
  return PlacedKey{place, std::move(*key)};
}

KeyLookup KeySource::existing_key(ProtectionScope scope, KeyPlace place) {
  if (scope == ProtectionScope::machine) {
    if (place != KeyPlace::key_file) return KeyFailure::absent;  // machine keys are never kept elsewhere
    return load_from(machine_key_file_.get());
  }
  return load_from(place == KeyPlace::secret_service ? secret_service() : user_key_file_.get());
}

KeySource make_key_file_source(const AppDirs& dirs) {
  return key_source_with(dirs, nullptr);
}

KeySource make_host_key_source(const AppDirs& dirs) {
  // The lock path is captured by value because the opener runs later, when `dirs` may be gone.
  return key_source_with(
      dirs, [lock_file = dirs.user / kCreationLockName] { return open_secret_service_key_store(lock_file); });
}

}  // namespace cva
