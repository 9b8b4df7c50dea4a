/*
 * Runs the session commands through a harness and checks their replies, the sealed file they leave
 * on disk and what a later start reads back from it. The base fixture owns one temporary folder,
 * and each harness it starts shares only the files there with the others. The derived fixture adds
 * picked uploads and begun previews, so that clearing the session can be checked against all three
 * kinds of state, also when one of them cannot be locked.
 */
#include "session/session.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <stdexcept>

#include "protect/hidden.h"
#include "protect/protected_file.h"
#include "session/session_store.h"
#include "support/command_harness.h"
#include "support/fake_dialogs.h"

namespace cva {
namespace {

namespace fs = std::filesystem;
using test::CommandHarness;
using test::failure_code;

// 262,144 bytes. The cases at this size and one byte above it only work while it equals the limit
// the commands apply.
constexpr std::size_t kValueLimit = 256 * 1024;

// The exception unwinds through the held guard, which marks the state as faulted; a later command
// that needs it is then expected to answer INTERNAL.
template <class T>
void poison(Guarded<T>& state) {
  try {
    auto guard = lock_state(state);
    throw std::runtime_error("fault while the state is held");
  } catch (const std::runtime_error&) {
  }
}

// Every start is a new process's state over the same per-user folder.
class SessionCommands : public ::testing::Test {
 protected:
  fs::path user_folder() const { return dir_ / "data" / kProductFolderName; }
  fs::path store_file() const { return user_folder() / std::string(session_store_file_name().view()); }

  std::unique_ptr<CommandHarness> start() const {
    auto app = std::make_unique<CommandHarness>(
        command_table(), test::fake_environment({{"XDG_DATA_HOME", (dir_ / "data").string()}}));
    // The same key source that write_store_text uses, so a harness can open files sealed by the
    // fixture.
    app->ctx.key_source = make_key_file_source;
    return app;
  }

  static CommandReply set(CommandHarness& app, const std::string& key, const std::string& value) {
    return app.call_and_wait("session_set", {{"key", key}, {"value", value}});
  }
  static Json get(CommandHarness& app, const std::string& key) {
    // A key without a value is a successful reply holding null, so any failure code here is a test
    // failure.
    const CommandReply reply = app.call_and_wait("session_get", {{"key", key}});
    EXPECT_EQ(failure_code(reply), "") << key;
    return reply.value;
  }

  // Seals `text` as the store file, as this user's store would be.
  void write_store_text(const std::string& text) const {
    // Key folder, entropy and scope must all match what the commands use; otherwise the file would
    // read as empty whatever its text, and the cases expecting null would prove nothing.
    KeySource keys = make_key_file_source({user_folder(), std::nullopt});
    const SecretBytes entropy = session_store_entropy();
    ASSERT_TRUE(
        write_protected_file(store_file(), as_bytes(text), entropy.span(), ProtectionScope::user, keys));
  }

  test::TempDir dir_;
};

TEST_F(SessionCommands, EntriesSurviveARestartAndNoValueStandsInClear) {
  {
    // The block ends this harness before the file is inspected, so the values read further down
    // can only come from disk.
    auto app = start();
    EXPECT_TRUE(get(*app, "sb-auth-token").is_null());
    EXPECT_FALSE(fs::exists(store_file()));
    ASSERT_TRUE(set(*app, "sb-auth-token", "first").value.is_null());
    ASSERT_TRUE(set(*app, "sb-auth-token", "{\"access_token\":\"eyJ.secret-token\"}").value.is_null());
    ASSERT_TRUE(set(*app, "empty", "").value.is_null());
    ASSERT_TRUE(set(*app, "clé avec espace", "line\nbreak\u0001").value.is_null());
  }
  const std::string file = test::read_text(store_file());
  // `secret-token` holds no character that JSON escapes, so it would be found here if the text
  // were stored unsealed.
  EXPECT_EQ(file.find("secret-token"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(store_file().c_str(), &st), 0);
  // The mask drops the file type bits; what remains must be read and write for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto app = start();
  EXPECT_EQ(get(*app, "sb-auth-token"), "{\"access_token\":\"eyJ.secret-token\"}");
  EXPECT_EQ(get(*app, "empty"), "");
  EXPECT_EQ(get(*app, "clé avec espace"), "line\nbreak\u0001");
  EXPECT_TRUE(get(*app, "never set").is_null());
}

TEST_F(SessionCommands, KeysAndValuesOutsideTheLimitsAreRefusedAndChangeNothing) {
  auto app = start();
  struct Case {
    std::string key;
    std::size_t value_bytes;
    bool accepted;
  };
  const Case cases[] = {
      {std::string(256, 'k'), 1, true},
      {"caf\u00e9 key", 1, true},
      {"value at its limit", kValueLimit, true},
      {"", 1, false},
      {std::string(257, 'k'), 1, false},
      {"tab\there", 1, false},
      {"line\nfeed", 1, false},
      {"delete\x7f", 1, false},
      {"next line\u0085", 1, false},
      {"value over its limit", kValueLimit + 1, false},
  };
  for (const auto& c : cases) {
    // The entries accepted before the last case total about 256 KiB, so that case is refused for
    // its own size and not for the sum of all entries.
    const CommandReply reply = set(*app, c.key, std::string(c.value_bytes, 'v'));
    EXPECT_EQ(failure_code(reply), c.accepted ? "" : "NOT_ALLOWED") << c.key.substr(0, 20);
    // Reading a refused key is not itself a failure: it gives null, like a key never set.
    EXPECT_EQ(get(*app, c.key).is_null(), !c.accepted) << c.key.substr(0, 20);
  }
}

TEST_F(SessionCommands, TheTotalIsBoundedAndARefusedChangeKeepsTheOldValue) {
  auto app = start();
  // Four entries of 2 + 262,142 bytes: 1 MiB exactly.
  for (char i = '0'; i < '4'; ++i) {
    ASSERT_TRUE(set(*app, std::string("k") + i, std::string(kValueLimit - 2, i)).value.is_null());
  }
  // Replacing a value counts it once.
  ASSERT_TRUE(set(*app, "k0", std::string(kValueLimit - 2, 'r')).value.is_null());
  // 262,143 bytes is within the limit for one value, but brings the total to 1,048,577, one byte
  // over 1 MiB.
  EXPECT_EQ(failure_code(set(*app, "k0", std::string(kValueLimit - 1, 'x'))), "NOT_ALLOWED");
  // An empty value still costs its one-byte key, which no longer fits.
  EXPECT_EQ(failure_code(set(*app, "n", "")), "NOT_ALLOWED");
  EXPECT_EQ(get(*app, "k0"), std::string(kValueLimit - 2, 'r'));
  EXPECT_TRUE(get(*app, "n").is_null());

  auto restarted = start();
  EXPECT_EQ(get(*restarted, "k0"), std::string(kValueLimit - 2, 'r'));
  EXPECT_TRUE(get(*restarted, "n").is_null());
}

TEST_F(SessionCommands, AStoreWhoseWrittenTextCouldNotBeReadBackIsRefused) {
  // Well within the limits on what the page gives, but every byte is written as a six-byte escape.
  const std::string controls(kValueLimit, '\x01');
  {
    auto app = start();
    ASSERT_TRUE(set(*app, "c0", controls).value.is_null());
    ASSERT_TRUE(set(*app, "c1", controls).value.is_null());
    // The three raw values come to 786,432 bytes, under the 1 MiB total, so the refusal comes from
    // the written size: each value takes 1,572,864 bytes once escaped.
    EXPECT_EQ(failure_code(set(*app, "c2", controls)), "NOT_ALLOWED");
    EXPECT_TRUE(get(*app, "c2").is_null());
  }
  EXPECT_LE(fs::file_size(store_file()), kMaxProtectedFileBytes);
  auto app = start();
  EXPECT_EQ(get(*app, "c0"), controls);
  EXPECT_EQ(get(*app, "c1"), controls);
}

TEST_F(SessionCommands, RemovingTheLastKeyDeletesTheFileAndAMissingKeyWritesNothing) {
  auto app = start();
  ASSERT_TRUE(set(*app, "a", "1").value.is_null());
  ASSERT_TRUE(set(*app, "b", "2").value.is_null());
  struct stat before {};
  // A replacement file is created while the old one still exists, so it gets a different inode
  // number; an equal number means nothing was written.
  ASSERT_EQ(::stat(store_file().c_str(), &before), 0);
  EXPECT_TRUE(app->call_and_wait("session_remove", {{"key", "missing"}}).value.is_null());
  struct stat after {};
  ASSERT_EQ(::stat(store_file().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // every write renames a new file into place

  EXPECT_TRUE(app->call_and_wait("session_remove", {{"key", "a"}}).value.is_null());
  EXPECT_TRUE(get(*app, "a").is_null());
  EXPECT_TRUE(fs::exists(store_file()));
  EXPECT_TRUE(app->call_and_wait("session_remove", {{"key", "b"}}).value.is_null());
  EXPECT_FALSE(fs::exists(store_file()));
  EXPECT_TRUE(get(*start(), "b").is_null());
}

TEST_F(SessionCommands, AFileThatIsNotOneObjectOfStringsReadsAsEmpty) {
  struct Case {
    std::string text;
    Json a;
  };
  // A null expectation means the whole store was discarded: in the case with `"b":null` the valid
  // `a` is lost too. Of two equal keys the later wins. An escaped newline is accepted, but the raw
  // tab, the lone surrogate and the invalid UTF-8 byte are not.
  const Case cases[] = {
      {" {\"a\":\"x\",\"b\":\"y\"}\n", "x"},
      {"{\"a\":\"first\",\"a\":\"later\"}", "later"},
      {"{\"a\":\"\\u00e9\\n\"}", "\u00e9\n"},
      {"{\"a\":\"\\ud83d\\ude00\\/\\\"\\\\\"}", "\U0001F600/\"\\"},
      {"{\"a\":\"\\ud83d\"}", nullptr},
      {"{\"a\":\"\t\"}", nullptr},
      {"{\"a\":\"x\",}", nullptr},
      {"{\"a\":1}", nullptr},
      {"{\"a\":\"x\",\"b\":null}", nullptr},
      {"{\"a\":{\"b\":\"c\"}}", nullptr},
      {"{\"a\":[\"x\"]}", nullptr},
      {"[\"a\"]", nullptr},
      {"\"a\"", nullptr},
      {"{\"a\":\"x\"} {}", nullptr},
      {"{\"a\":\"\xff\"}", nullptr},
      {"{\"a\":\"x\"", nullptr},
  };
  for (const auto& c : cases) {
    write_store_text(c.text);
    EXPECT_EQ(get(*start(), "a"), c.a) << c.text;
  }

  // Not sealed for this user or this file: the same as no session. The next change replaces it.
  test::write_text(store_file(), "CVPF damaged");
  auto app = start();
  EXPECT_TRUE(get(*app, "a").is_null());
  ASSERT_TRUE(set(*app, "a", "new").value.is_null());
  EXPECT_EQ(get(*start(), "a"), "new");

  // Text, key folder and scope are all valid here and only the entropy differs, so the null shows
  // that the entropy takes part in opening the file.
  KeySource keys = make_key_file_source({user_folder(), std::nullopt});
  ASSERT_TRUE(write_protected_file(store_file(), as_bytes("{\"a\":\"x\"}"), as_bytes("another entropy"),
                                   ProtectionScope::user, keys));
  EXPECT_TRUE(get(*start(), "a").is_null());
}

// The session with two uploads and two previews, one of them half written.
class SessionClear : public SessionCommands {
 protected:
  void SetUp() override {
    // Done here and not at construction, because dialogs_ is declared after app_ and does not
    // exist yet when app_ is built.
    app_->ctx.dialogs = dialogs_;
    ASSERT_TRUE(set(*app_, "sb-auth-token", "token").value.is_null());
    for (const char* name : {"a.txt", "b.txt"}) {
      test::write_text(dir_ / name, "upload");
      // The answer is queued first, since the command asks the dialog while it runs.
      dialogs_->answer_pick(dir_ / name);
      const CommandReply picked = app_->call_and_wait("upload_pick", {{"extensions", {"txt"}}});
      ASSERT_TRUE(picked.value.is_object());
      uploads_.push_back(picked.value["handle"]);
    }
    const std::string empty_sha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    for (int i = 0; i < 2; ++i) {
      // A begun preview already has a file in the cache folder before it is finished, which the
      // count of two below confirms.
      const CommandReply begun =
          app_->call_and_wait("preview_cache_begin", {{"sizeBytes", 1}, {"sha256", empty_sha256}});
      ASSERT_TRUE(begun.value.is_string());
      previews_.push_back(begun.value);
    }
    ASSERT_EQ(cache_files().size(), 2u);
  }

  std::vector<fs::path> cache_files() const {
    std::vector<fs::path> files;
    std::error_code ec;
    // With the error code a missing folder gives an empty list instead of an exception, so the
    // check for no previews passes whether the folder is empty or gone.
    for (const auto& entry : fs::directory_iterator(user_folder() / "cache", ec))
      files.push_back(entry.path());
    return files;
  }

  // Looks at the running harness, the disk and a fresh start in turn, as a value could survive in
  // one and not in another.
  void expect_session_gone() {
    EXPECT_TRUE(get(*app_, "sb-auth-token").is_null());
    EXPECT_FALSE(fs::exists(store_file()));
    EXPECT_TRUE(get(*start(), "sb-auth-token").is_null());
  }
  void expect_uploads_gone() {
    // Handles given out before the clear must be refused afterwards, even though the picked files
    // themselves still exist.
    for (const auto& handle : uploads_) {
      EXPECT_EQ(failure_code(
                    app_->call_and_wait("upload_read", {{"handle", handle}, {"offset", 0}, {"length", 1}})),
                "NOT_ALLOWED");
    }
  }
  void expect_previews_gone() {
    for (const auto& handle : previews_) {
      EXPECT_EQ(failure_code(app_->call_and_wait("preview_cache_finish", {{"handle", handle}})),
                "NOT_ALLOWED");
    }
    EXPECT_TRUE(cache_files().empty());
  }

  // The base class is complete before this runs, so dir_ is ready for start(); it is also
  // destroyed after app_.
  std::unique_ptr<CommandHarness> app_ = start();
  std::shared_ptr<test::FakeDialogs> dialogs_ = std::make_shared<test::FakeDialogs>();
  std::vector<std::string> uploads_;
  std::vector<std::string> previews_;
};

TEST_F(SessionClear, LeavesNoSessionUploadOrPreviewBehind) {
  EXPECT_TRUE(app_->call_and_wait("session_clear").value.is_null());
  expect_session_gone();
  expect_uploads_gone();
  expect_previews_gone();
}

TEST_F(SessionClear, AFailureToReleaseUploadsStillWipesEverythingElse) {
  // Must come after SetUp, which needs working uploads to pick files. Uploads are not checked
  // afterwards, as theirs is the faulted state.
  poison(app_->state.uploads);
  EXPECT_EQ(failure_code(app_->call_and_wait("session_clear")), "INTERNAL");
  expect_session_gone();
  expect_previews_gone();
}

TEST_F(SessionClear, AFailureToReleasePreviewsStillWipesEverythingElse) {
  poison(app_->state.previews);
  // The failure is reported, yet the session and the uploads are gone: one failed step must not
  // stop the others.
  EXPECT_EQ(failure_code(app_->call_and_wait("session_clear")), "INTERNAL");
  expect_session_gone();
  expect_uploads_gone();
}

}  // namespace
}  // namespace cva
