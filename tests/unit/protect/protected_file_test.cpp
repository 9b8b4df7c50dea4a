/*
 * Seals contents into files and opens them again, checking which outcome each kind of trouble
 * gives. A KeySource supplies the key, from a key file in the user or machine folder or from a
 * Secret Service store, and the file's header records the scope and the place of the key. Reading
 * follows that header to the key and then authenticates the contents together with the caller's
 * entropy. The outcomes must stay apart: absent for no file, undecryptable for contents that do
 * not open, and io_error when the file or its key cannot be had.
 */
#include "protect/protected_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "support/test_support.h"

namespace cva {
namespace {

using Outcome = ProtectedFileRead::Outcome;
using test::read_text;
using test::TempDir;
using test::write_text;

// A sealed file is 47 bytes longer than its contents: bytes 0 to 6 are the header, 7 to 30 the
// nonce, then come the contents and last the 16-byte tag.
constexpr std::size_t kFileOverheadBytes = 7 + 24 + 16;  // header, nonce, tag
// The last header byte tells which KeyPlace holds the key; the scope is in the byte before it.
constexpr std::size_t kPlaceByte = 6;

// The span only points into the string, so the string must outlive its use. A temporary passed
// within a call lasts until that full expression ends.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return as_bytes(text);
}
std::string text_of(const SecretBytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Stands in for the Secret Service: a key kept in memory, made on first use.
class MemoryKeyStore final : public KeyStore {
 public:
  // Does not make a key, so a reader can tell a missing key from a present one. The caller gets
  // its own copy of the bytes.
  KeyLookup load() override {
    if (!key_) return KeyFailure::absent;
    return SecretBytes(*key_);
  }
  KeyLookup load_or_create() override {
    // The key is filled once and then kept, so files sealed earlier through this store still open.
    if (!key_) {
      key_.emplace();
      random_bytes(*key_);
    }
    return load();
  }

 private:
  std::optional<std::array<std::uint8_t, kProtectionKeyBytes>> key_;
};

class ProtectedFileTest : public ::testing::Test {
 protected:
  AppDirs dirs_with_machine() const { return {dir_ / "user", dir_ / "machine"}; }
  AppDirs dirs_without_machine() const { return {dir_ / "user", std::nullopt}; }

  TempDir dir_;
  // Built from dir_, which must therefore stay declared above it: members are initialised in order
  // of declaration.
  const std::filesystem::path file_ = dir_ / "user/record.bin";
  const std::string entropy_ = "entropy-of-the-record";
};

TEST_F(ProtectedFileTest, RoundTripsInBothScopesWithTheScopesOwnKey) {
  struct Case {
    ProtectionScope scope;
    const char* key_file;
    const char* other_key_file;
  };
  const Case cases[] = {{ProtectionScope::user, "user/.protection-key", "machine/.protection-key"},
                        {ProtectionScope::machine, "machine/.protection-key", "user/.protection-key"}};
  for (const auto& c : cases) {
    // A fresh folder for each scope, so a key file left by the other case cannot upset the checks
    // on which key files exist.
    TempDir dir;
    KeySource keys = make_key_file_source({dir / "user", dir / "machine"});
    const auto path = dir / "user/record.bin";
    // The second text is empty: sealing nothing is valid and must read back as plain with no
    // bytes, not as a missing or damaged file.
    for (const std::string& plain :
         {std::string(R"({"v":1,"backendUrl":"https://x.example"})"), std::string()}) {
      ASSERT_TRUE(write_protected_file(path, bytes_of(plain), bytes_of(entropy_), c.scope, keys));
      // The field name must not be readable in the stored bytes.
      EXPECT_EQ(read_text(path).find(R"("backendUrl")"), std::string::npos);
      auto read = read_protected_file(path, bytes_of(entropy_), keys);
      ASSERT_EQ(read.outcome, Outcome::plain);
      EXPECT_EQ(text_of(read.plain), plain);
    }
    EXPECT_TRUE(std::filesystem::exists(dir / c.key_file));
    EXPECT_FALSE(std::filesystem::exists(dir / c.other_key_file));
  }
}

TEST_F(ProtectedFileTest, DamageAnotherEntropyOrAnotherKeyIsUndecryptable) {
  struct Case {
    const char* what;
    std::function<void(std::string& file, std::string& entropy)> change;
  };
  // The changes touch every region of the file. With 23 bytes of contents the file has 70 bytes:
  // index 10 lies in the nonce, index 40 in the contents (31 to 53) and the last byte in the tag.
  // The shortened files show that lengths are checked before the parts are used.
  const Case cases[] = {
      {"another entropy", [](std::string&, std::string& entropy) { entropy.back() ^= 1; }},
      {"no entropy", [](std::string&, std::string& entropy) { entropy.clear(); }},
      {"a flipped format byte", [](std::string& file, std::string&) { file[0] ^= 0x20; }},
      {"a flipped scope byte", [](std::string& file, std::string&) { file[5] ^= 0x40; }},
      {"a flipped nonce byte", [](std::string& file, std::string&) { file[10] ^= 1; }},
      {"a flipped content byte", [](std::string& file, std::string&) { file[40] ^= 1; }},
      {"a flipped tag byte", [](std::string& file, std::string&) { file.back() ^= 1; }},
      {"one byte cut off", [](std::string& file, std::string&) { file.pop_back(); }},
      {"only the header left", [](std::string& file, std::string&) { file.resize(7); }},
      {"an empty file", [](std::string& file, std::string&) { file.clear(); }},
  };
  KeySource keys = make_key_file_source(dirs_without_machine());
  const std::string plain = "a record of some length";
  ASSERT_TRUE(write_protected_file(file_, bytes_of(plain), bytes_of(entropy_), ProtectionScope::user, keys));
  const std::string sealed = read_text(file_);
  ASSERT_EQ(sealed.size(), kFileOverheadBytes + plain.size());
  for (const auto& c : cases) {
    // Each case starts again from the sealed bytes and the right entropy, so one change is tested
    // at a time.
    std::string file = sealed;
    std::string entropy = entropy_;
    c.change(file, entropy);
    write_text(file_, file);
    EXPECT_EQ(read_protected_file(file_, bytes_of(entropy), keys).outcome, Outcome::undecryptable) << c.what;
  }

  // A file copied to another user, who has no key yet and then one of their own.
  write_text(file_, sealed);
  TempDir other;
  KeySource other_keys = make_key_file_source({other / "user", std::nullopt});
  // With no key of its own, the other user gets undecryptable and not io_error: the key is absent,
  // which differs from a key that exists but cannot be read.
  EXPECT_EQ(read_protected_file(file_, bytes_of(entropy_), other_keys).outcome, Outcome::undecryptable);
  ASSERT_TRUE(write_protected_file(other / "user/own.bin", bytes_of(plain), bytes_of(entropy_),
                                   ProtectionScope::user, other_keys));
  EXPECT_EQ(read_protected_file(file_, bytes_of(entropy_), other_keys).outcome, Outcome::undecryptable);
  // The same file still opens with the first user's key, so the two refusals above came from the
  // key and not from the file.
  EXPECT_EQ(read_protected_file(file_, bytes_of(entropy_), keys).outcome, Outcome::plain);
}

TEST_F(ProtectedFileTest, AMissingFileIsAbsentAndAnUnreadableOneIsIo) {
  KeySource keys = make_key_file_source(dirs_without_machine());
  EXPECT_EQ(read_protected_file(file_, bytes_of(entropy_), keys).outcome, Outcome::absent);

  std::filesystem::create_directories(file_.parent_path());
  // One byte over the limit is already too much, and is reported as an IO error instead of as
  // damage.
  write_text(file_, std::string(kMaxProtectedFileBytes + 1, 'x'));
  EXPECT_EQ(read_protected_file(file_, bytes_of(entropy_), keys).outcome, Outcome::io_error);

  std::filesystem::remove(file_);
  // A directory in the file's place exists, so it must not be taken for absent.
  std::filesystem::create_directory(file_);
  EXPECT_EQ(read_protected_file(file_, bytes_of(entropy_), keys).outcome, Outcome::io_error);
}

TEST_F(ProtectedFileTest, RefusesContentsWhoseFileCouldNotBeReadBack) {
  KeySource keys = make_key_file_source(dirs_without_machine());
  // The limit applies to the whole file, so the contents may fill it less the 47 bytes of
  // overhead. One byte more would make a file that the reader refuses, which is why the writer
  // must turn it down first.
  const std::string largest(kMaxProtectedFileBytes - kFileOverheadBytes, 'a');
  ASSERT_TRUE(
      write_protected_file(file_, bytes_of(largest), bytes_of(entropy_), ProtectionScope::user, keys));
  auto read = read_protected_file(file_, bytes_of(entropy_), keys);
  ASSERT_EQ(read.outcome, Outcome::plain);
  EXPECT_EQ(read.plain.size(), largest.size());

  auto refused =
      write_protected_file(file_, bytes_of(largest + "a"), bytes_of(entropy_), ProtectionScope::user, keys);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), AppError::internal());
  // The refusal must come before the old file is touched.
  EXPECT_EQ(read_protected_file(file_, bytes_of(entropy_), keys).plain.size(),
            largest.size());  // old file kept
}

TEST_F(ProtectedFileTest, AKeyThatCannotBeHadIsIoNeverUndecryptable) {
  // No machine folder: machine-scope files can be neither written nor opened.
  KeySource with_machine = make_key_file_source(dirs_with_machine());
  // Sealed under the machine key, so the reader below needs a folder that its source does not
  // have.
  ASSERT_TRUE(write_protected_file(file_, bytes_of(std::string("seed")), bytes_of(entropy_),
                                   ProtectionScope::machine, with_machine));
  KeySource without_machine = make_key_file_source(dirs_without_machine());
  EXPECT_EQ(read_protected_file(file_, bytes_of(entropy_), without_machine).outcome, Outcome::io_error);
  auto written = write_protected_file(dir_ / "other.bin", bytes_of(std::string("seed")), bytes_of(entropy_),
                                      ProtectionScope::machine, without_machine);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), AppError::io());

  // A file whose key is in the Secret Service, opened while none answers.
  KeySource with_service(make_key_file_store(dir_ / "user/.protection-key", 0600), nullptr,
                         [] { return std::make_unique<MemoryKeyStore>(); });
  ASSERT_TRUE(write_protected_file(file_, bytes_of(std::string("record")), bytes_of(entropy_),
                                   ProtectionScope::user, with_service));
  // When a Secret Service store is on offer, a user-scope write uses it although a key file store
  // is given too, and notes that in the header.
  EXPECT_EQ(read_text(file_)[kPlaceByte], static_cast<char>(KeyPlace::secret_service));
  EXPECT_EQ(read_protected_file(file_, bytes_of(entropy_), with_service).outcome, Outcome::plain);
  // This source knows key files only. The header says the key is elsewhere, so the answer is that
  // the key cannot be had, not that the contents are damaged.
  EXPECT_EQ(read_protected_file(file_, bytes_of(entropy_), without_machine).outcome, Outcome::io_error);

  // A key file that is there but cannot be read.
  ASSERT_TRUE(write_protected_file(file_, bytes_of(std::string("record")), bytes_of(entropy_),
                                   ProtectionScope::user, without_machine));
  const auto key_file = dir_ / "user/.protection-key";
  const std::string key = read_text(key_file);
  // One extra character makes the key file invalid while it still exists. Treating it as absent
  // would lead to a new key, and files sealed with the old one would be lost.
  write_text(key_file, key + "!");
  EXPECT_EQ(read_protected_file(file_, bytes_of(entropy_), without_machine).outcome, Outcome::io_error);
  EXPECT_FALSE(write_protected_file(file_, bytes_of(std::string("new")), bytes_of(entropy_),
                                    ProtectionScope::user, without_machine));
  EXPECT_EQ(read_text(key_file), key + "!");  // never replaced
  write_text(key_file, key);
  // With the key file restored, the old record opens, so the failed write left it in place.
  EXPECT_EQ(text_of(read_protected_file(file_, bytes_of(entropy_), without_machine).plain), "record");
}

TEST_F(ProtectedFileTest, OpensTheSecretServiceOnlyForAFileThatNeedsItsKey) {
  int opened = 0;
  // Each call builds a new KeySource whose opener adds to the shared counter.
  const auto counting_source = [&] {
    return KeySource(make_key_file_store(dir_ / "user/.protection-key", 0600),
                     make_key_file_store(dir_ / "machine/.protection-key", 0644), [&opened] {
                       ++opened;
                       return std::make_unique<MemoryKeyStore>();
                     });
  };
  // Has no Secret Service, so the record sealed here depends on the key file.
  KeySource files_only = make_key_file_source(dirs_with_machine());
  const auto key_file_sealed = dir_ / "user/key-file.bin";
  ASSERT_TRUE(write_protected_file(key_file_sealed, bytes_of(std::string("record")), bytes_of(entropy_),
                                   ProtectionScope::user, files_only));

  KeySource reading = counting_source();
  EXPECT_EQ(read_protected_file(dir_ / "user/missing.bin", bytes_of(entropy_), reading).outcome,
            Outcome::absent);
  EXPECT_EQ(read_protected_file(key_file_sealed, bytes_of(entropy_), reading).outcome, Outcome::plain);
  ASSERT_TRUE(write_protected_file(dir_ / "machine.bin", bytes_of(std::string("m")), bytes_of(entropy_),
                                   ProtectionScope::machine, reading));
  // A missing file, a file sealed with the key file's key and a machine-scope write must all do
  // without the service.
  EXPECT_EQ(opened, 0);

  KeySource writing = counting_source();
  // Two writes and two reads must share one opening. Opening again would build a MemoryKeyStore
  // with another key, so the source has to hold on to the first.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(write_protected_file(file_, bytes_of(std::string("record")), bytes_of(entropy_),
                                     ProtectionScope::user, writing));
    EXPECT_EQ(read_protected_file(file_, bytes_of(entropy_), writing).outcome, Outcome::plain);
  }
  EXPECT_EQ(read_text(file_)[kPlaceByte], static_cast<char>(KeyPlace::secret_service));
  EXPECT_EQ(opened, 1);
}

}  // namespace
}  // namespace cva
