/*
 * Drives the device_info and device_sign commands, and the key functions under them, against real
 * files in a temporary folder. A key can live in a machine folder or in a user folder, and the
 * tests fix which one is used, when a damaged file is renamed away and when a file must stay. Each
 * start() builds new state over the same files, so equal replies from two starts show that the
 * identity came from disk. The racing tests fork processes, which can agree on a key only through
 * those files.
 */
#include "device/device.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "protect/hidden.h"
#include "protect/protected_file.h"
#include "support/command_harness.h"

namespace cva {
namespace {

namespace fs = std::filesystem;
using test::CommandHarness;
using test::failure_code;
using test::read_text;
using test::write_text;

// An independent Ed25519 verifier.
bool openssl_verifies(std::span<const std::uint8_t> public_key, std::span<const std::uint8_t> signature,
                      std::string_view message) {
  EVP_PKEY* key =
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size());
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // Ed25519 hashes the message itself, so no digest is named and the one-shot EVP_DigestVerify is
  // used. Only 1 means verified: 0 is a mismatch and a negative value an error, which a plain
  // truth test would accept. The chain stops at a null key or context, and both free functions
  // accept null.
  const bool verified =
      key && ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
      EVP_DigestVerify(ctx, signature.data(), signature.size(),
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(key);
  return verified;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error code turns a missing folder into an empty list instead of an exception. The names
  // are sorted afterwards because directory order is unspecified.
  for (const auto& entry : fs::directory_iterator(folder, ec))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string key_file_name() {
  return std::string(device_key_file_name().view());
}

// What a folder holds after a key was read or made there: the protection key, the key file and its lock.
std::vector<std::string> key_folder_names() {
  std::vector<std::string> names = {".protection-key", key_file_name(), key_file_name() + kDeviceKeyLockSuffix};
  std::sort(names.begin(), names.end());
  return names;
}

// A user folder and a machine folder under one temporary folder; every "start" is a new process's state over
// the same files.
class DeviceTest : public ::testing::Test {
 protected:
  // Only the machine folder exists at the start. The user folder is left for the code to create,
  // so a test can take its absence as proof that nothing was stored there.
  void SetUp() override { fs::create_directories(machine_folder()); }

  fs::path user_folder() const { return dir_ / "data" / kProductFolderName; }
  fs::path machine_folder() const { return dir_ / "lib" / kProductFolderName; }
  fs::path machine_key() const { return machine_folder() / key_file_name(); }
  fs::path user_key() const { return user_folder() / key_file_name(); }
  // Must name the same two folders that start() sets up through XDG_DATA_HOME and machine_root,
  // because the damage test seals files there for the commands to find.
  AppDirs dirs() const { return {user_folder(), machine_folder()}; }

  void use_folders(CommandContext& ctx) const {
    ctx.machine_root = dir_ / "lib";
    ctx.key_source = make_key_file_source;
  }

  std::unique_ptr<CommandHarness> start() const {
    auto app = std::make_unique<CommandHarness>(
        command_table(), test::fake_environment({{"XDG_DATA_HOME", (dir_ / "data").string()}}));
    use_folders(app->ctx);
    return app;
  }

  Json info_of(CommandHarness& app) const {
    const CommandReply reply = app.call_and_wait("device_info");
    EXPECT_EQ(failure_code(reply), "");
    return reply.value;
  }
  // A fresh start for every call; the temporary harness lives until the full expression ends, so
  // it outlasts the command.
  Json info() const { return info_of(*start()); }

  test::TempDir dir_;
};

TEST_F(DeviceTest, IdentityIsDerivedFromThePublicKeyAndStableAcrossStarts) {
  const Json first = info();
  ASSERT_TRUE(first.is_object());
  EXPECT_EQ(first["keyScope"], "machine");
  const std::string public_key_text = first["devicePublicKey"];
  const auto public_key = decode_base64url_exact(public_key_text, kDevicePublicKeyBytes);
  ASSERT_TRUE(public_key) << public_key_text;
  // 32 key bytes are 256 bits, which take 43 characters of 6 bits without padding.
  EXPECT_EQ(public_key_text.size(), 43u);

  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
  SHA256(public_key->data(), public_key->size(), digest.data());
  // The digest is 32 bytes, or 64 hex digits; the identifier is the first 32 digits, that is the
  // first 16 bytes.
  EXPECT_EQ(first["deviceId"], hex_lower(digest).substr(0, 32));

  // The second start must read the stored key: a new pair would change both the public key and the
  // identifier.
  EXPECT_EQ(info(), first);
  EXPECT_EQ(names_in(machine_folder()), key_folder_names());
  EXPECT_FALSE(fs::exists(user_key()));
}

TEST_F(DeviceTest, SignaturesVerifyWithAnIndependentVerifier) {
  auto app = start();
  const std::string public_key_text = info_of(*app)["devicePublicKey"];
  const auto public_key = decode_base64url_exact(public_key_text, kDevicePublicKeyBytes);
  ASSERT_TRUE(public_key);

  // The prefix with its newline is 13 bytes, so this message is exactly kMaxSignableMessageBytes
  // long and must still be accepted.
  const std::string longest = "CVA-DEVREG-1\n" + std::string(kMaxSignableMessageBytes - 13, 'x');
  for (const std::string& message :
       {std::string("CVA-LOGIN-1\nnonce=Zm9v\n"), std::string("CVA-DEVREG-1\n"), longest}) {
    const CommandReply reply = app->call_and_wait("device_sign", {{"message", message}});
    ASSERT_EQ(failure_code(reply), "") << message.size();
    const std::string text = reply.value;
    // 64 signature bytes are 512 bits, so they take 86 characters.
    EXPECT_EQ(text.size(), 86u);
    const auto signature = decode_base64url_exact(text, kDeviceSignatureBytes);
    ASSERT_TRUE(signature) << text;
    EXPECT_TRUE(openssl_verifies(public_key->span(), signature->span(), message));
    // One added character must make it fail, which shows that the verifier does not simply accept
    // everything.
    EXPECT_FALSE(openssl_verifies(public_key->span(), signature->span(), message + "!"));
    EXPECT_EQ(app->call_and_wait("device_sign", {{"message", message}}).value, text);  // deterministic
  }
}

TEST_F(DeviceTest, RefusesMessagesThatMayNotBeSignedBeforeAnyKeyIsMade) {
  // Apart from the empty text, each entry misses an accepted form by one detail: no newline after
  // the prefix, lower case, a carriage return, a leading space, another number. The last has a
  // good prefix of 12 bytes with its newline, plus the limit less 11, so it is one byte too long.
  const std::string refused[] = {
      "",
      "CVA-LOGIN-1",
      "CVA-DEVREG-1",
      "cva-login-1\nnonce",
      "CVA-LOGIN-1\r\nnonce",
      " CVA-LOGIN-1\nnonce",
      "CVA-LOGIN-2\nnonce",
      "CVA-LOGIN-1\n" + std::string(kMaxSignableMessageBytes - 11, 'x'),
  };
  auto app = start();
  for (const auto& message : refused) {
    EXPECT_EQ(failure_code(app->call_and_wait("device_sign", {{"message", message}})), "NOT_ALLOWED")
        << message.substr(0, 20);
  }
  // Signing needs a key and would make one here, so the empty folders show that the message is
  // checked first.
  EXPECT_TRUE(names_in(machine_folder()).empty());
  EXPECT_FALSE(fs::exists(user_folder()));
}

TEST_F(DeviceTest, ADamagedMachineKeyFileIsSetAsideAndReplaced) {
  struct Case {
    std::string_view name;
    std::function<void(const fs::path&, KeySource&)> damage;
  };
  // Makes a file that is properly sealed but holds the wrong thing: with the device entropy the
  // size is one byte off 32 on either side, and with 32 bytes only the entropy differs. The
  // returned lambda keeps a string_view, so the text must outlive it; device_entropy does, being
  // declared in the test body.
  const auto seal = [](std::size_t plain_size, std::string_view entropy) {
    return [plain_size, entropy](const fs::path& file, KeySource& keys) {
      const Bytes plain(plain_size, 7);
      ASSERT_TRUE(write_protected_file(file, plain, as_bytes(entropy), ProtectionScope::machine, keys));
    };
  };
  const SecretBytes entropy = device_key_entropy();
  const std::string device_entropy(reinterpret_cast<const char*>(entropy.data()), entropy.size());
  const Case cases[] = {
      {"31 bytes", seal(31, device_entropy)},
      {"33 bytes", seal(33, device_entropy)},
      {"another entropy", seal(32, "another entropy")},
      {"not sealed", [](const fs::path& file, KeySource&) { write_text(file, std::string(80, 'z')); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both folders are cleared for each case: a user key from an earlier one could be picked up
    // instead of a new machine key, and an earlier set-aside file would spoil the count below.
    fs::remove_all(dir_.path() / "data");
    fs::remove_all(machine_folder());
    fs::create_directories(machine_folder());
    KeySource keys = make_key_file_source(dirs());
    c.damage(machine_key(), keys);
    const std::string damaged = read_text(machine_key());

    // The times taken on both sides of the call bound the seconds that the set-aside name must end
    // in.
    const auto before = unix_time_now();
    const Json replaced = info();
    const auto after = unix_time_now();
    EXPECT_EQ(replaced["keyScope"], "machine");
    // Another start finds the replacement good and sets nothing more aside, which the count of one
    // below confirms.
    EXPECT_EQ(info(), replaced);

    std::vector<std::string> set_aside;
    for (const auto& name : names_in(machine_folder())) {
      if (name.starts_with(key_file_name() + kQuarantineMark)) set_aside.push_back(name);
    }
    ASSERT_EQ(set_aside.size(), 1u);
    const std::string seconds = set_aside[0].substr(key_file_name().size() + std::strlen(kQuarantineMark));
    // Digits alone are expected: the folder was cleared, so the plain name is free and no counter
    // such as ".1" is added.
    ASSERT_TRUE(std::regex_match(seconds, std::regex("[1-9][0-9]*"))) << seconds;
    EXPECT_GE(std::stoull(seconds), before);
    EXPECT_LE(std::stoull(seconds), after);
    EXPECT_EQ(read_text(machine_folder() / set_aside[0]), damaged);
    EXPECT_NE(read_text(machine_key()), damaged);
  }
}

TEST_F(DeviceTest, AMachineKeyFileThatCannotBeReadIsLeftAndAUserKeyIsMade) {
  fs::create_directories(machine_key());  // reads fail with an I/O error, and the machine creation meets it
  const Json made = info();
  EXPECT_EQ(made["keyScope"], "user");
  EXPECT_TRUE(fs::is_directory(machine_key()));
  // Still the same three names, so the unreadable entry was not renamed away.
  EXPECT_EQ(names_in(machine_folder()), key_folder_names());
  EXPECT_EQ(info(), made);
}

TEST_F(DeviceTest, AProtectionKeyThatCannotBeHadIsNoDamage) {
  const Json machine = info();
  ASSERT_EQ(machine["keyScope"], "machine");
  const std::string stored = read_text(machine_key());
  const fs::path protection_key = machine_folder() / ".protection-key";
  // The key file stays intact, but its protection key is out of reach because a directory now has
  // that name. Treating this as damage would throw away an identity that works again once the
  // protection key is back.
  fs::rename(protection_key, dir_ / "kept-key");
  fs::create_directories(protection_key);

  const Json fallback = info();
  EXPECT_EQ(fallback["keyScope"], "user");
  EXPECT_EQ(read_text(machine_key()), stored);
  EXPECT_EQ(names_in(machine_folder()), key_folder_names());

  // fs::remove deletes a directory only when it is empty, so nothing may have been stored in it.
  // With the protection key back, the machine key is used again even though a user key was made in
  // between.
  fs::remove(protection_key);
  fs::rename(dir_ / "kept-key", protection_key);
  EXPECT_EQ(info(), machine);
}

TEST_F(DeviceTest, AKeyMadeInTheUserFolderStaysTheIdentity) {
  // The machine folder cannot take a key when its protection key cannot be made.
  const fs::path protection_key = machine_folder() / ".protection-key";
  fs::create_directories(protection_key);
  const Json made = info();
  EXPECT_EQ(made["keyScope"], "user");
  EXPECT_TRUE(fs::exists(user_key()));

  // From here the machine folder could take a key, but the stored user key must be found before a
  // machine key is made; otherwise the identity would change.
  fs::remove(protection_key);
  EXPECT_EQ(info(), made);
  EXPECT_FALSE(fs::exists(machine_key()));
}

TEST_F(DeviceTest, WithoutAUserFolderTheCommandsFailWithIo) {
  // An empty environment gives no user folder. The machine folder exists, yet both commands must
  // fail; the message has an accepted prefix, so the error is not about its text.
  auto app = std::make_unique<CommandHarness>(command_table(), test::fake_environment({}));
  use_folders(app->ctx);
  EXPECT_EQ(failure_code(app->call_and_wait("device_info")), "IO");
  EXPECT_EQ(failure_code(app->call_and_wait("device_sign", {{"message", "CVA-LOGIN-1\n"}})), "IO");
}

TEST_F(DeviceTest, QuarantineLeavesAFileThatAlreadyReplacedTheDamagedOne) {
  const fs::path damaged = dir_ / "damaged";
  write_text(damaged, "damaged");
  struct stat st {};
  ASSERT_EQ(::stat(damaged.c_str(), &st), 0);
  // Device and inode numbers name the file itself and not its path. The path below holds another
  // file, so its numbers differ from these and it must not be renamed.
  const KeyFileIdentity damaged_identity{st.st_dev, st.st_ino};

  // Another process moved it aside and wrote its new key there.
  const fs::path key = dir_ / "key";
  write_text(key, "new key");
  // True means that the damaged file is no longer at that path, so this case and the missing file
  // below both count as success.
  EXPECT_TRUE(quarantine_device_key_file(key, damaged_identity));
  EXPECT_EQ(read_text(key), "new key");
  EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"damaged", "key", "lib"}));

  // Another process moved it aside and has not written yet.
  EXPECT_TRUE(quarantine_device_key_file(dir_ / "gone", damaged_identity));
}

// Starts `processes` processes at once, each a fresh start asking for the key; the device identifier each
// reported ("failed" for an error), one per process.
std::vector<std::string> ids_of_racing_processes(int processes,
                                                 const std::function<std::unique_ptr<CommandHarness>()>& start) {
  // The first pipe is a starting gate: nothing is written to it, and the children's reads return
  // once its last write end is closed. Each child therefore closes its own copy first, or it would
  // keep the gate shut for all. The second pipe carries one line per child back to the parent.
  int go[2];
  int results[2];
  if (::pipe(go) != 0 || ::pipe(results) != 0) return {};
  std::vector<pid_t> children;
  for (int i = 0; i < processes; ++i) {
    const pid_t pid = ::fork();
    // A failed fork ends the loop, but the children already started are still released and waited
    // for; the caller notices by the short list.
    if (pid < 0) break;
    if (pid == 0) {
      ::close(go[1]);
      char unused = 0;
      (void)!::read(go[0], &unused, 1);  // returns when the parent closes its end: all start together
      std::string line = "failed";
      {
        // The inner block destroys the harness before the result is sent, as _exit runs no
        // destructors. _exit also keeps the child from running the parent's exit handlers or
        // flushing its copied output buffers.
        auto app = start();
        if (auto key = get_or_create_device_key(app->ctx)) line = device_id(**key);
      }
      line += '\n';
      (void)!::write(results[1], line.data(), line.size());  // shorter than PIPE_BUF: never interleaved
      ::_exit(0);
    }
    children.push_back(pid);
  }
  ::close(go[0]);
  ::close(go[1]);
  ::close(results[1]);
  std::string all;
  char buffer[512];
  // read returns 0 only when no write end is open, so the parent had to close its own copy above;
  // the loop then ends with the last child. Draining before waitpid also keeps a child from
  // blocking on a full pipe.
  for (ssize_t n; (n = ::read(results[0], buffer, sizeof buffer)) > 0;) all.append(buffer, static_cast<std::size_t>(n));
  ::close(results[0]);
  for (const pid_t pid : children) {
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<std::string> ids;
  // Takes complete lines only: "ab\ncd\n" gives "ab" from 0 to 2 and "cd" from 3 to 5, then the
  // search from 6 finds nothing. A tail without a newline is dropped.
  for (std::size_t from = 0, end; (end = all.find('\n', from)) != std::string::npos; from = end + 1) {
    ids.push_back(all.substr(from, end - from));
  }
  return ids;
}

TEST_F(DeviceTest, ProcessesRacingOnFreshFoldersAgreeOnOneKey) {
  constexpr int kProcesses = 8;
  for (const bool machine_folder_exists : {true, false}) {
    SCOPED_TRACE(machine_folder_exists ? "machine" : "user");
    fs::remove_all(dir_.path() / "data");
    fs::remove_all(machine_folder());
    // Without a machine folder the key has to go to the user folder. Both were cleared, so the
    // second round cannot find the first one's key.
    if (machine_folder_exists) fs::create_directories(machine_folder());

    const auto ids = ids_of_racing_processes(kProcesses, [this] { return start(); });
    ASSERT_EQ(ids.size(), static_cast<std::size_t>(kProcesses));
    const std::set<std::string> distinct(ids.begin(), ids.end());
    ASSERT_EQ(distinct.size(), 1u) << ::testing::PrintToString(ids);
    // Needed beside the single distinct value: if every process failed, that one value would be
    // "failed", which is 6 characters long.
    EXPECT_EQ(ids[0].size(), 32u);
    EXPECT_EQ(info()["deviceId"], ids[0]);
    const fs::path folder = machine_folder_exists ? machine_folder() : user_folder();
    EXPECT_EQ(names_in(folder), key_folder_names());
  }
}

TEST_F(DeviceTest, FiftyProcessesOnADamagedKeySetOnlyItAsideAndAgreeOnItsReplacement) {
  constexpr int kProcesses = 50;
  const std::string damaged(80, 'z');
  write_text(machine_key(), damaged);

  // The order to rule out is a process that reads the damaged file early and renames late, when a
  // good key already has the path. It would show as a second set-aside file or as differing
  // identifiers.
  const auto ids = ids_of_racing_processes(kProcesses, [this] { return start(); });
  ASSERT_EQ(ids.size(), static_cast<std::size_t>(kProcesses));
  const std::set<std::string> distinct(ids.begin(), ids.end());
  ASSERT_EQ(distinct.size(), 1u) << ::testing::PrintToString(ids);
  EXPECT_EQ(ids[0].size(), 32u);

  const Json after = info();
  EXPECT_EQ(after["deviceId"], ids[0]);
  EXPECT_EQ(after["keyScope"], "machine");
  std::vector<std::string> set_aside;
  for (const auto& name : names_in(machine_folder())) {
    if (name.starts_with(key_file_name() + kQuarantineMark)) set_aside.push_back(name);
  }
  ASSERT_EQ(set_aside.size(), 1u) << ::testing::PrintToString(names_in(machine_folder()));
  EXPECT_EQ(read_text(machine_folder() / set_aside[0]), damaged);
}

TEST_F(DeviceTest, SettingAsideNeverReplacesAFileSetAsideEarlier) {
  // Files set aside earlier this second and in the next (should the clock tick meanwhile).
  const auto now = unix_time_now();
  const std::string base = machine_key().string() + kQuarantineMark;
  for (const auto seconds : {now, now + 1}) write_text(base + std::to_string(seconds), "earlier");
  write_text(machine_key(), std::string(80, 'z'));
  struct stat st {};
  ASSERT_EQ(::stat(machine_key().c_str(), &st), 0);

  ASSERT_TRUE(quarantine_device_key_file(machine_key(), {st.st_dev, st.st_ino}));
  EXPECT_FALSE(fs::exists(machine_key()));
  for (const auto seconds : {now, now + 1}) EXPECT_EQ(read_text(base + std::to_string(seconds)), "earlier");
  // The plain name is taken for both seconds, so the file must have gone to the name with ".1"
  // after whichever second the call saw.
  const bool numbered = fs::exists(base + std::to_string(now) + ".1") || fs::exists(base + std::to_string(now + 1) + ".1");
  EXPECT_TRUE(numbered) << ::testing::PrintToString(names_in(machine_folder()));
}

}  // namespace
}  // namespace cva
