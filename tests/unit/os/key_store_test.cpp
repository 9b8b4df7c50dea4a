/*
 * Checks the two places a protection key can be kept, a key file and the Secret Service, and that
 * a sealed file records which of them was used. In both places an absent key is told apart from an
 * unusable one, threads racing to create it end up with the same key, and an entry of the wrong
 * length stays as it was. The Secret Service cases also query the service directly through
 * libsecret, to compare what it holds with what the store returned.
 */
#include "os/key_store.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "protect/protected_file.h"
#include "support/test_support.h"

namespace cva {
namespace {

using test::read_text;
using test::TempDir;
using test::write_text;

// Index of the byte in a sealed file that says where its key is kept, as a KeyPlace value.
constexpr std::size_t kPlaceByte = 6;

// The length is passed along, so a zero byte inside a key does not cut the text short.
std::string text_of(const SecretBytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// If stat fails, the zeroed struct gives mode 0, which matches none of the modes expected below.
mode_t mode_of(const std::filesystem::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

// Every store made at once on the same place, each from its own thread, asked for its key at the same moment.
std::vector<std::string> keys_made_at_once(const std::function<std::unique_ptr<KeyStore>()>& make_store) {
  constexpr int kRacers = 8;
  // The stores are built before the first thread starts, so the threads meet in load_or_create().
  std::vector<std::unique_ptr<KeyStore>> stores;
  for (int i = 0; i < kRacers; ++i) stores.push_back(make_store());
  // Sized up front: each thread writes only its own element and needs no lock. A thread that fails
  // leaves its element empty, which expect_one_key() then reports.
  std::vector<std::string> keys(kRacers);
  std::vector<std::thread> racers;
  for (int i = 0; i < kRacers; ++i) {
    racers.emplace_back([&, i] {
      auto key = stores[i]->load_or_create();
      if (key) keys[i] = text_of(*key);
    });
  }
  for (auto& racer : racers) racer.join();
  return keys;
}

void expect_one_key(const std::vector<std::string>& keys) {
  ASSERT_FALSE(keys.empty());
  // Without the length check, racers that had all failed would pass, since their empty strings are
  // equal.
  EXPECT_EQ(keys.front().size(), kProtectionKeyBytes);
  for (const auto& key : keys) EXPECT_EQ(key, keys.front());
}

TEST(KeyFileStore, MakesTheKeyOnceWithItsModeAndKeepsIt) {
  for (unsigned mode : {0600u, 0644u}) {
    TempDir dir;
    // The folder does not exist yet, so load_or_create() has to make it as well.
    const auto file = dir / "folder/.protection-key";
    auto store = make_key_file_store(file, mode);
    auto none = store->load();
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), KeyFailure::absent);

    auto made = store->load_or_create();
    ASSERT_TRUE(made);
    EXPECT_EQ(read_text(file), text_of(*made));
    EXPECT_EQ(mode_of(file), mode);
    // The folder is closed to other accounts even when the key file's own mode is 0644.
    EXPECT_EQ(mode_of(dir / "folder"), 0700u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "folder"), {}),
              1);  // no temporary left

    // A second store object has to take the key from the file and not make a new one.
    auto again = make_key_file_store(file, mode)->load_or_create();
    ASSERT_TRUE(again);
    EXPECT_EQ(text_of(*again), text_of(*made));
  }
}

TEST(KeyFileStore, RacingCreatorsAgreeOnOneKey) {
  TempDir dir;
  // The user folder is missing at the start too, so the racers also compete to create it.
  expect_one_key(keys_made_at_once([&] { return make_key_file_store(dir / "user/.protection-key", 0600); }));
}

TEST(KeyFileStore, AKeyThatCannotBeReadIsIoAndIsLeftAlone) {
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> place;
  };
  const Case cases[] = {
      {"a folder", [](const auto& file) { std::filesystem::create_directory(file); }},
      {"31 bytes", [](const auto& file) { write_text(file, std::string(31, 'k')); }},
      {"33 bytes", [](const auto& file) { write_text(file, std::string(33, 'k')); }},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const auto file = dir / ".protection-key";
    c.place(file);
    auto store = make_key_file_store(file, 0600);
    auto loaded = store->load();
    ASSERT_FALSE(loaded) << c.what;
    // It must be io and not absent: absent would suggest that a new key may be made, and files
    // sealed with the old one would no longer open.
    EXPECT_EQ(loaded.error(), KeyFailure::io) << c.what;
    auto created = store->load_or_create();
    ASSERT_FALSE(created) << c.what;
    EXPECT_EQ(created.error(), KeyFailure::io) << c.what;
    // The folder case has no content to read. For the others, a full-length file would mean that a
    // new key had replaced the old bytes.
    if (std::filesystem::is_regular_file(file)) {
      EXPECT_NE(read_text(file).size(), kProtectionKeyBytes) << c.what;
    }
  }
}

TEST(KeyFileStore, AFolderThatCannotBeMadeIsIo) {
  TempDir dir;
  // A regular file stands where the folder should go, so making the folder fails even for root,
  // whom permission bits would not stop.
  write_text(dir / "blocker", "x");
  auto created = make_key_file_store(dir / "blocker/.protection-key", 0600)->load_or_create();
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error(), KeyFailure::io);
}

// A session bus address where nothing listens, for as long as the object lives.
class NoSessionBus {
 public:
  NoSessionBus() {
    // Copied into a string before setenv, which may invalidate the pointer that getenv returned.
    if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS")) saved_ = bus;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/cva-test-bus", 1);
  }
  // A copy would put the old address back when it was destroyed, while the first object still
  // relied on the replacement.
  NoSessionBus(const NoSessionBus&) = delete;
  NoSessionBus& operator=(const NoSessionBus&) = delete;
  ~NoSessionBus() {
    // A variable that was not set before is removed again, not left as an empty string.
    if (saved_) {
      ::setenv("DBUS_SESSION_BUS_ADDRESS", saved_->c_str(), 1);
    } else {
      ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
  }

 private:
  std::optional<std::string> saved_;
};

TEST(HostKeySource, UsesTheKeyFileWhenNoSecretServiceAnswers) {
  // Declared first and so destroyed last: the bus stays unreachable for as long as the key source
  // exists.
  NoSessionBus no_bus;
  TempDir dir;
  KeySource keys = make_host_key_source({dir / "user", std::nullopt});
  const auto file = dir / "user/record.bin";
  ASSERT_TRUE(
      write_protected_file(file, as_bytes("record"), as_bytes("entropy"), ProtectionScope::user, keys));
  EXPECT_EQ(read_text(file)[kPlaceByte], static_cast<char>(KeyPlace::key_file));
  EXPECT_TRUE(std::filesystem::exists(dir / "user/.protection-key"));
  EXPECT_EQ(read_protected_file(file, as_bytes("entropy"), keys).outcome, ProtectedFileRead::Outcome::plain);
}

// The cases below run only on the private bus and keyring that tests/scripts/with_secret_service.sh starts
// for each of them, never against the keyring of the desktop the tests happen to run on.
class SecretServiceKeyStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the variable's presence counts, not its value.
    if (!std::getenv("CVA_PRIVATE_SECRET_SERVICE")) {
      GTEST_SKIP() << "needs the private Secret Service of tests/scripts/with_secret_service.sh";
    }
  }

  std::unique_ptr<KeyStore> open_store() { return open_secret_service_key_store(dir_ / "user/.lock"); }

  // The stored item as the service holds it, through the same schema name and attributes.
  static const SecretSchema* schema() {
    // Built once, so the returned pointer stays valid. The zeroed struct leaves the flags at
    // SECRET_SCHEMA_NONE, which makes lookups match the schema name too, and the empty slot after
    // the two attributes ends the list.
    static const SecretSchema s = [] {
      SecretSchema made{};
      made.name = "org.halvreth.corvaneai.ProtectionKey";
      made.attributes[0] = {"product", SECRET_SCHEMA_ATTRIBUTE_STRING};
      made.attributes[1] = {"scope", SECRET_SCHEMA_ATTRIBUTE_STRING};
      return made;
    }();
    return &s;
  }
  // Asks the service without going through the key store. No item and a failed lookup both give an
  // empty string.
  static std::string stored_item() {
    SecretValue* value = secret_password_lookup_binary_sync(
        schema(), nullptr, nullptr, "product", "CorvaneAI", "scope", "user", static_cast<char*>(nullptr));
    if (!value) return {};
    gsize length = 0;
    const gchar* data = secret_value_get(value, &length);
    // Copied before the unref, because the data belongs to the secret value.
    std::string bytes(data, length);
    secret_value_unref(value);
    return bytes;
  }

  static int stored_item_count() {
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, nullptr);
    GHashTable* attributes = secret_attributes_build(schema(), "product", "CorvaneAI", "scope", "user",
                                                     static_cast<char*>(nullptr));
    // SECRET_SEARCH_ALL is what makes the count meaningful: without it the search returns at most
    // one match, and a duplicate would go unseen.
    GList* items =
        secret_service_search_sync(service, schema(), attributes, SECRET_SEARCH_ALL, nullptr, nullptr);
    const int count = static_cast<int>(g_list_length(items));
    g_list_free_full(items, g_object_unref);
    g_hash_table_unref(attributes);
    g_object_unref(service);
    return count;
  }

  TempDir dir_;
};

TEST_F(SecretServiceKeyStore, MakesOneKeyThatLaterStoresFind) {
  auto store = open_store();
  ASSERT_NE(store, nullptr);
  auto none = store->load();
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), KeyFailure::absent);

  auto made = store->load_or_create();
  ASSERT_TRUE(made);
  EXPECT_EQ(stored_item(), text_of(*made));
  auto later = open_store();
  ASSERT_NE(later, nullptr);
  auto found = later->load_or_create();
  ASSERT_TRUE(found);
  EXPECT_EQ(text_of(*found), text_of(*made));
}

TEST_F(SecretServiceKeyStore, RacingCreatorsAgreeOnOneKey) {
  expect_one_key(keys_made_at_once([&] { return open_store(); }));
  // Equal keys alone would not rule out a second item left behind in the keyring.
  EXPECT_EQ(stored_item_count(), 1);
  EXPECT_EQ(stored_item().size(), kProtectionKeyBytes);
}

TEST_F(SecretServiceKeyStore, AStoredKeyOfTheWrongLengthIsIoAndIsLeftAlone) {
  // Stored under the same schema and attributes the key is looked up by, so the store meets this
  // item instead of finding none.
  SecretValue* value = secret_value_new("short", 5, "application/octet-stream");
  ASSERT_TRUE(secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, "bad", value, nullptr,
                                                nullptr, "product", "CorvaneAI", "scope", "user",
                                                static_cast<char*>(nullptr)));
  secret_value_unref(value);
  auto store = open_store();
  ASSERT_NE(store, nullptr);
  auto created = store->load_or_create();
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error(), KeyFailure::io);
  EXPECT_EQ(stored_item(), "short");
}

TEST_F(SecretServiceKeyStore, HostSealsUserFilesWithItAndNeedsItToOpenThem) {
  KeySource keys = make_host_key_source({dir_ / "user", std::nullopt});
  const auto file = dir_ / "user/record.bin";
  ASSERT_TRUE(
      write_protected_file(file, as_bytes("record"), as_bytes("entropy"), ProtectionScope::user, keys));
  // With the service answering, the outcome is the reverse of the HostKeySource case above: the
  // other place byte, and no key file on disk.
  EXPECT_EQ(read_text(file)[kPlaceByte], static_cast<char>(KeyPlace::secret_service));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "user/.protection-key"));
  auto read = read_protected_file(file, as_bytes("entropy"), keys);
  ASSERT_EQ(read.outcome, ProtectedFileRead::Outcome::plain);
  EXPECT_EQ(text_of(read.plain), "record");

  // A later start without the service must not take the file for damaged.
  KeySource files_only = make_key_file_source({dir_ / "user", std::nullopt});
  EXPECT_EQ(read_protected_file(file, as_bytes("entropy"), files_only).outcome,
            ProtectedFileRead::Outcome::io_error);
}

TEST_F(SecretServiceKeyStore, ALockedCollectionIsNeitherUsedNorPromptedFor) {
  auto store = open_store();
  ASSERT_NE(store, nullptr);
  // The key has to exist before the lock; otherwise the failure below could come from its absence.
  ASSERT_TRUE(store->load_or_create());

  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, nullptr);
  ASSERT_NE(service, nullptr);
  SecretCollection* collection = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                                  SECRET_COLLECTION_NONE, nullptr, nullptr);
  ASSERT_NE(collection, nullptr);
  // The list only borrows the collection: g_list_free releases the nodes, and the collection needs
  // its own unref.
  GList* objects = g_list_append(nullptr, collection);
  // The return value is the number of objects locked, so anything above zero shows that the lock
  // took hold.
  ASSERT_GT(secret_service_lock_sync(service, objects, nullptr, nullptr, nullptr), 0);
  g_list_free(objects);
  g_object_unref(collection);
  g_object_unref(service);

  // A locked collection shows up in two ways: opening a new store gives null, while a store opened
  // earlier answers io, although its key is still in the keyring.
  EXPECT_EQ(open_store(), nullptr);
  auto locked = store->load();
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error(), KeyFailure::io);
}

}  // namespace
}  // namespace cva
