#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "commands/commands.h"
#include "core/secret.h"
#include "os/key_store.h"

namespace cva {

inline constexpr std::size_t kDeviceSeedBytes = 32;
inline constexpr std::size_t kDevicePublicKeyBytes = 32;
inline constexpr std::size_t kDeviceSignatureBytes = 64;
// Prefix included.
inline constexpr std::size_t kMaxSignableMessageBytes = 4096;
// A sign-in message, then a device-registration message; nothing else is ever signed.
inline constexpr std::array<std::string_view, 2> kSignableMessagePrefixes = {"CVA-LOGIN-1\n",
                                                                             "CVA-DEVREG-1\n"};
inline constexpr char kQuarantineMark[] = ".unreadable-";
// Beside each key file: the lock that processes hold while they read, set aside or create it.
inline constexpr char kDeviceKeyLockSuffix[] = ".lock";

// Where the key file lies, and so which protection scope guards it.
enum class DeviceKeyScope : std::uint8_t { machine, user };

std::string_view device_key_scope_name(DeviceKeyScope scope);

// The device's Ed25519 key pair. Its private half never leaves the host and is wiped when the key is dropped.
class DeviceKey {
 public:
  // The key pair of a 32-byte seed (RFC 8032).
  static Result<DeviceKey> from_seed(std::span<const std::uint8_t, kDeviceSeedBytes> seed,
                                     DeviceKeyScope scope);

  const std::array<std::uint8_t, kDevicePublicKeyBytes>& public_key() const { return public_key_; }
  DeviceKeyScope scope() const { return scope_; }
  // Plain Ed25519: no pre-hashing, no context.
  std::array<std::uint8_t, kDeviceSignatureBytes> sign(std::span<const std::uint8_t> message) const;

 private:
  DeviceKey(SecretBytes secret_key, const std::array<std::uint8_t, kDevicePublicKeyBytes>& public_key,
            DeviceKeyScope scope)
      : secret_key_(std::move(secret_key)), public_key_(public_key), scope_(scope) {}

  SecretBytes secret_key_;
  std::array<std::uint8_t, kDevicePublicKeyBytes> public_key_;
  DeviceKeyScope scope_;
};

// The first 16 bytes of the SHA-256 of the public key, in lowercase hex.
std::string device_id(const DeviceKey& key);

// The one file a read judged damaged, so that only that file is ever moved aside.
struct KeyFileIdentity {
  std::uint64_t device;
  std::uint64_t inode;
  friend bool operator==(const KeyFileIdentity&, const KeyFileIdentity&) = default;
};

// The key the file holds; nothing when there is none or a damaged one was moved aside. A file that cannot be
// read, or whose protection key cannot be had, is a failure and stays where it is.
Result<std::optional<DeviceKey>> read_device_key_file(const std::filesystem::path& path, DeviceKeyScope scope,
                                                      KeySource& keys);

// A new key, written so that of racing processes the first wins and every other one takes the winner's key.
Result<DeviceKey> create_device_key_file(const std::filesystem::path& path, DeviceKeyScope scope,
                                         KeySource& keys);

// Moves the damaged file to its name + ".unreadable-" + Unix seconds (then ".1", ".2", ... when a file set
// aside in the same second holds that name). Success means no key file is there now,
// including when another process already moved the damaged file aside or replaced it.
Result<void> quarantine_device_key_file(const std::filesystem::path& path, const KeyFileIdentity& damaged);

// The key in the machine folder, made there (with the folder's protection key) when there is none or only a
// damaged one; a file that cannot be read is a failure and stays. The installing step's part.
Result<DeviceKey> ensure_machine_device_key(const std::filesystem::path& machine_folder, KeySource& keys);

// The machine-wide key, else the per-user key, else a new one in the same order; kept in DeviceState for the
// rest of the process once had.
Result<std::shared_ptr<const DeviceKey>> get_or_create_device_key(CommandContext& ctx);

bool is_signable_message(std::span<const std::uint8_t> message);

struct DeviceInfo {
  std::string device_id;
  std::string device_public_key;  // base64url without padding
  std::string_view key_scope;
};

void to_json(Json& json, const DeviceInfo& info);

Result<DeviceInfo> device_info(CommandContext& ctx, const NoArgs& args);

struct DeviceSignArgs {
  std::string message;
  static DeviceSignArgs read(ArgReader& r) { return {r.string("message")}; }
};

// The signature in base64url without padding; "NOT_ALLOWED" for a message that may not be signed.
Result<std::string> device_sign(CommandContext& ctx, const DeviceSignArgs& args);

}  // namespace cva
