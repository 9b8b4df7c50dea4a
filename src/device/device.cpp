#include "device/device.h"

#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/file_io.h"
#include "core/util.h"
#include "os/create_once.h"
#include "os/file_lock.h"
#include "protect/hidden.h"
#include "protect/protected_file.h"

namespace cva {
namespace {

static_assert(kDeviceSeedBytes == crypto_sign_SEEDBYTES);
static_assert(kDevicePublicKeyBytes == crypto_sign_PUBLICKEYBYTES);
static_assert(kDeviceSignatureBytes == crypto_sign_BYTES);

ProtectionScope protection_scope(DeviceKeyScope scope) {
  return scope == DeviceKeyScope::machine ? ProtectionScope::machine : ProtectionScope::user;
}

// Every account of this computer reads a machine-wide key, as it reads the machine's protection key.
unsigned file_mode(DeviceKeyScope scope) {
  return scope == DeviceKeyScope::machine ? 0644 : 0600;
}

// Nothing when no file is there.
Result<std::optional<KeyFileIdentity>> identity_of(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::optional<KeyFileIdentity>();
    return AppError::io();
  }
  return std::optional<KeyFileIdentity>(KeyFileIdentity{st.st_dev, st.st_ino});
}

// Moves the file to its quarantine name without replacing anything there: a file set aside earlier in the
// same second gets a numbered name after it instead.
Result<void> move_aside(const std::filesystem::path& path) {
  constexpr int kNumberedNames = 1000;
  const std::string base = path.string() + kQuarantineMark + std::to_string(unix_time_now());
  for (int number = 0; number < kNumberedNames; ++number) {
    const std::filesystem::path aside = number == 0 ? base : base + "." + std::to_string(number);
    auto moved = place_by_rename(path, aside);
    if (!moved && moved.error() == std::errc::invalid_argument) {
      // A file system without a no-replace rename: link the new name, then drop the old one.
      moved = place_by_link(path, aside);
      if (moved && *moved == CreateOnce::created && ::unlink(path.c_str()) != 0) return AppError::io();
    }
    if (!moved) {
      if (moved.error() == std::errc::no_such_file_or_directory) return {};
      return AppError::io();
    }
    if (*moved == CreateOnce::created) return {};
  }
  return AppError::io();
}

std::filesystem::path lock_path(const std::filesystem::path& key_file) {
  return key_file.string() + kDeviceKeyLockSuffix;
}

struct DeviceKeyPaths {
  std::optional<std::filesystem::path> machine;
  std::filesystem::path user;
};

DeviceKeyPaths device_key_paths(const AppDirs& dirs) {
  const SecretString name = device_key_file_name();
  DeviceKeyPaths paths{std::nullopt, dirs.user / name.view()};
  if (dirs.machine) paths.machine = *dirs.machine / name.view();
  return paths;
}

Result<DeviceKey> find_or_create_device_key(const AppDirs& dirs, KeySource& keys) {
  const DeviceKeyPaths paths = device_key_paths(dirs);
  // Each place's lock is held from its first read to the end, so that of processes starting together only
  // one reads, sets aside or creates a key file at a time. Every process takes the machine lock first.
  std::optional<FileLock> machine_lock;
  std::optional<FileLock> user_lock;
  // A failure at one place only moves the search on: the machine folder may well be out of reach.
  if (paths.machine) {
    machine_lock.emplace(lock_path(*paths.machine), file_mode(DeviceKeyScope::machine));
    if (auto key = read_device_key_file(*paths.machine, DeviceKeyScope::machine, keys); key && *key) {
      return std::move(**key);
    }
  }
  if (create_private_directories(dirs.user)) {
    user_lock.emplace(lock_path(paths.user), file_mode(DeviceKeyScope::user));
  }
  if (auto key = read_device_key_file(paths.user, DeviceKeyScope::user, keys); key && *key) {
    return std::move(**key);
  }
  if (paths.machine) {
    if (auto key = create_device_key_file(*paths.machine, DeviceKeyScope::machine, keys)) return key;
  }
  if (auto key = create_device_key_file(paths.user, DeviceKeyScope::user, keys)) return key;
  return AppError::io();
}

}  // namespace

std::string_view device_key_scope_name(DeviceKeyScope scope) {
  return scope == DeviceKeyScope::machine ? "machine" : "user";
}

Result<DeviceKey> DeviceKey::from_seed(std::span<const std::uint8_t, kDeviceSeedBytes> seed,
                                       DeviceKeyScope scope) {
  if (sodium_init() < 0) return AppError::internal();
  SecretBytes secret_key(crypto_sign_SECRETKEYBYTES);
  std::array<std::uint8_t, kDevicePublicKeyBytes> public_key{};
  crypto_sign_seed_keypair(public_key.data(), secret_key.data(), seed.data());
  return DeviceKey(std::move(secret_key), public_key, scope);
}

std::array<std::uint8_t, kDeviceSignatureBytes> DeviceKey::sign(std::span<const std::uint8_t> message) const {
  std::array<std::uint8_t, kDeviceSignatureBytes> signature{};
  crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), secret_key_.data());
  return signature;
}

std::string device_id(const DeviceKey& key) {
  std::array<std::uint8_t, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), key.public_key().data(), key.public_key().size());
  return hex_lower(std::span(digest).first(16));
}

Result<std::optional<DeviceKey>> read_device_key_file(const std::filesystem::path& path, DeviceKeyScope scope,
                                                      KeySource& keys) {
  using Outcome = ProtectedFileRead::Outcome;
  // Taken before the read: a file that replaced the damaged one meanwhile is then never moved aside.
  auto seen = identity_of(path);
  if (!seen) return seen.error();
  if (!*seen) return std::optional<DeviceKey>();
  const SecretBytes entropy = device_key_entropy();
  const ProtectedFileRead read = read_protected_file(path, entropy.span(), keys);
  switch (read.outcome) {
    case Outcome::absent:
      return std::optional<DeviceKey>();
    case Outcome::io_error:
      return AppError::io();
    case Outcome::undecryptable:
      break;
    case Outcome::plain: {
      if (read.plain.size() != kDeviceSeedBytes) break;
      auto key = DeviceKey::from_seed(read.plain.span().first<kDeviceSeedBytes>(), scope);
      if (!key) return key.error();
      return std::optional<DeviceKey>(std::move(*key));
    }
  }
  if (auto moved = quarantine_device_key_file(path, **seen); !moved) return moved.error();
  return std::optional<DeviceKey>();
}

Result<void> quarantine_device_key_file(const std::filesystem::path& path, const KeyFileIdentity& damaged) {
  auto now = identity_of(path);
  if (!now) return now.error();
  // Gone or replaced: another process got there first, and its new key, if any, must stay.
  if (!*now || **now != damaged) return {};
  return move_aside(path);
}

Result<DeviceKey> create_device_key_file(const std::filesystem::path& path, DeviceKeyScope scope,
                                         KeySource& keys) {
  SecretBytes seed(kDeviceSeedBytes);
  random_bytes(seed.span());
  auto key = DeviceKey::from_seed(seed.span().first<kDeviceSeedBytes>(), scope);
  if (!key) return key.error();
  auto sealed = [&] {
    const SecretBytes entropy = device_key_entropy();
    return protect(seed.span(), entropy.span(), protection_scope(scope), keys);
  }();
  seed.clear();
  if (!sealed) return AppError::io();
  const std::filesystem::path parent = path.parent_path();
  if (parent.empty() || !create_private_directories(parent)) return AppError::io();
  auto placed = create_file_once(path, *sealed, file_mode(scope));
  secure_zero(sealed->data(), sealed->size());
  if (!placed) return AppError::io();
  if (*placed == CreateOnce::created) return key;
  // Another process made the key first: everyone takes the winner's.
  auto winner = read_device_key_file(path, scope, keys);
  if (!winner || !*winner) return AppError::io();
  return std::move(**winner);
}

Result<DeviceKey> ensure_machine_device_key(const std::filesystem::path& machine_folder, KeySource& keys) {
  const std::filesystem::path path = machine_folder / device_key_file_name().view();
  const std::filesystem::path lock = lock_path(path);
  FileLock held(lock, file_mode(DeviceKeyScope::machine));
  // Every account locks it later, through a read-only open where it cannot write the folder.
  (void)::chmod(lock.c_str(), file_mode(DeviceKeyScope::machine));
  auto found = read_device_key_file(path, DeviceKeyScope::machine, keys);
  if (!found) return found.error();
  if (*found) return std::move(**found);
  return create_device_key_file(path, DeviceKeyScope::machine, keys);
}

Result<std::shared_ptr<const DeviceKey>> get_or_create_device_key(CommandContext& ctx) {
  // Held across the file work, so that concurrent calls in this process make at most one key.
  auto device = lock_state(ctx.state.device);
  if (!device) return device.error();
  if ((*device)->key) return (*device)->key;
  auto dirs = ctx.dirs();
  if (!dirs) return dirs.error();
  KeySource keys = ctx.key_source(*dirs);
  auto key = find_or_create_device_key(*dirs, keys);
  if (!key) return key.error();
  (*device)->key = std::make_shared<const DeviceKey>(std::move(*key));
  return (*device)->key;
}

bool is_signable_message(std::span<const std::uint8_t> message) {
  if (message.size() > kMaxSignableMessageBytes) return false;
  return std::ranges::any_of(kSignableMessagePrefixes, [&](std::string_view prefix) {
    const auto bytes = as_bytes(prefix);
    return message.size() >= bytes.size() && std::ranges::equal(message.first(bytes.size()), bytes);
  });
}

void to_json(Json& json, const DeviceInfo& info) {
  json = {{"deviceId", info.device_id},
          {"devicePublicKey", info.device_public_key},
          {"keyScope", info.key_scope}};
}

Result<DeviceInfo> device_info(CommandContext& ctx, const NoArgs&) {
  auto key = get_or_create_device_key(ctx);
  if (!key) return key.error();
  return DeviceInfo{device_id(**key), encode_base64url((*key)->public_key()),
                    device_key_scope_name((*key)->scope())};
}

Result<std::string> device_sign(CommandContext& ctx, const DeviceSignArgs& args) {
  const auto message = as_bytes(args.message);
  if (!is_signable_message(message)) return AppError::not_allowed();
  auto key = get_or_create_device_key(ctx);
  if (!key) return key.error();
  return encode_base64url((*key)->sign(message));
}

}  // namespace cva
