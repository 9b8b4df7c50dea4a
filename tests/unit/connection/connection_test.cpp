/*
 * Runs the connection commands through a CommandHarness against real files in temporary folders.
 * Pc holds the environment that decides where the record lies, and start() builds a new host on
 * it, so whatever a second host finds has come through the files. The ConnectionCodeFile tests
 * read the administrator's text file below a temporary machine root instead, and are skipped
 * unless they run as root. Replies are compared by value when a command succeeds and by
 * failure_code when it does not.
 */
#include "connection/connection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "protect/hidden.h"
#include "protect/protected_file.h"
#include "support/command_harness.h"
#include "support/connection_code_support.h"

namespace cva {
namespace {

namespace fs = std::filesystem;
using test::connection_code_of;
using test::failure_code;

const std::string kSecret = "AAOUQcKWAjlOICtPVF3QEyQEBmHSUZHGCWpkAhzeDp3";

// A PC whose per-user folder lies in a temporary folder; protected files keep their keys in key files there.
struct Pc {
  // XDG_DATA_HOME is the one variable set, which keeps the test away from the data folder of the
  // user who runs it.
  explicit Pc(const fs::path& home) : env(test::fake_environment({{"XDG_DATA_HOME", home.string()}})) {}

  // A fresh process on the same PC: nothing but the files carries over.
  std::unique_ptr<test::CommandHarness> start() const {
    auto host = std::make_unique<test::CommandHarness>(command_table(), env);
    // Set before the host is handed out, so that every command it runs takes its keys from the key
    // files and a later host can open what an earlier one sealed.
    host->ctx.key_source = make_key_file_source;
    return host;
  }

  // Dereferenced without a check, which relies on the constructor having set XDG_DATA_HOME.
  fs::path record_path() const { return *connection_record_path(env); }

  // Shared by the hosts and by the tests that touch the files directly, so both work out the same
  // folder.
  EnvLookup env;
};

class ConnectionCommands : public ::testing::Test {
 protected:
  // The order of these members matters: pc_ reads home_'s path and host_ is started from pc_. They
  // are destroyed in reverse, so the host is gone before the folder is.
  test::TempDir home_;
  Pc pc_{home_.path()};
  std::unique_ptr<test::CommandHarness> host_ = pc_.start();

  // Returns the whole reply, because callers want either its value, which is JSON null after a
  // successful save, or its failure code.
  CommandReply save(const std::string& backend_url, const std::string& publishable_key) {
    return host_->call_and_wait("connection_save",
                                {{"backendUrl", backend_url}, {"publishableKey", publishable_key}});
  }
};

TEST_F(ConnectionCommands, ParseReturnsTheCodesThreeValues) {
  const std::string code = connection_code_of(
      R"({"secret":")" + kSecret + R"(","v":1,"publishableKey":"pk_1","backendUrl":"https://a.example"})");
  const auto reply = host_->call_and_wait("connection_parse", {{"code", code}});
  ASSERT_EQ(reply.kind, CommandReply::Kind::Value) << reply.value;
  // The whole object is compared, so a fourth member in the reply, such as "v", would fail the
  // test.
  EXPECT_EQ(reply.value,
            (Json{{"backendUrl", "https://a.example"}, {"publishableKey", "pk_1"}, {"secret", kSecret}}));

  // The parser does not trim. White space at the ends is taken off when connection_code_file reads
  // the administrator's file.
  EXPECT_EQ(failure_code(host_->call_and_wait("connection_parse", {{"code", code + "\n"}})), "INVALID_CODE");
  EXPECT_FALSE(fs::exists(home_ / "CorvaneAI"));  // parsing touches no file
}

TEST_F(ConnectionCommands, RecordOutlivesARestartUntilCleared) {
  ASSERT_EQ(save("https://first.example", "pk_first").value, nullptr);
  ASSERT_EQ(save("https://[::1]:8443", "sb_publishable_Ab-9.z").value, nullptr);  // replaces the first whole
  const Json saved = {{"backendUrl", "https://[::1]:8443"}, {"publishableKey", "sb_publishable_Ab-9.z"}};
  EXPECT_EQ(host_->call_and_wait("connection_load").value, saved);

  // From here the new host has nothing but the sealed record and the key files to answer from.
  host_ = pc_.start();
  EXPECT_EQ(host_->call_and_wait("connection_load").value, saved);
  EXPECT_EQ(host_->call_and_wait("connection_clear").kind, CommandReply::Kind::Value);
  EXPECT_FALSE(fs::exists(pc_.record_path()));

  host_ = pc_.start();
  const auto after_clear = host_->call_and_wait("connection_load");
  EXPECT_EQ(after_clear.kind, CommandReply::Kind::Value);
  EXPECT_EQ(after_clear.value, nullptr);
  // Clearing when there is no record succeeds too, so a caller need not look first.
  const auto clear_again = host_->call_and_wait("connection_clear");
  EXPECT_EQ(clear_again.kind, CommandReply::Kind::Value);
  EXPECT_EQ(clear_again.value, nullptr);
}

TEST_F(ConnectionCommands, SaveRefusesValuesACodeCouldNotHoldAndKeepsTheOldRecord) {
  ASSERT_EQ(save("https://kept.example", "pk_kept").value, nullptr);
  // Each row has one flaw, in the address or in the key. They are the rules a connection code is
  // held to: the address in canonical form, and a key of 1 to 512 characters without a space or
  // "+".
  const std::pair<std::string, std::string> cases[] = {
      {"https://Kept.example", "pk"},  {"https://kept.example/", "pk"},
      {"https://kept.example?", "pk"}, {"http://kept.example", "pk"},
      {"https://kept.example", ""},    {"https://kept.example", std::string(513, 'k')},
      {"https://kept.example", "p k"}, {"https://kept.example", "p+k"},
  };
  for (const auto& [url, key] : cases)
    EXPECT_EQ(failure_code(save(url, key)), "INVALID_CODE") << url << " " << key;
  EXPECT_EQ(save("https://kept.example", std::string(512, 'k')).value, nullptr);
  EXPECT_EQ(host_->call_and_wait("connection_load").value["publishableKey"], std::string(512, 'k'));
}

TEST_F(ConnectionCommands, AnUnusableRecordReadsAsNone) {
  // The test seals its own contents here, since connection_save would not write them. The key
  // source and the entropy have to match the command's, or a row would be refused because it does
  // not open and not for what it says.
  KeySource keys = make_key_file_source(*app_data_dirs(pc_.env));
  const SecretBytes entropy = connection_record_entropy();
  // In order: another version, an address not in canonical form, an extra member, a repeated
  // member, a missing member, and no object at all.
  const std::string contents[] = {
      R"({"v":2,"backendUrl":"https://a.example","publishableKey":"pk"})",
      R"({"v":1,"backendUrl":"https://A.example","publishableKey":"pk"})",
      R"({"v":1,"backendUrl":"https://a.example","publishableKey":"pk","secret":"x"})",
      R"({"v":1,"backendUrl":"https://a.example","backendUrl":"https://a.example","publishableKey":"pk"})",
      R"({"v":1,"backendUrl":"https://a.example"})",
      R"([1])",
  };
  for (const auto& text : contents) {
    ASSERT_TRUE(
        write_protected_file(pc_.record_path(), as_bytes(text), entropy.span(), ProtectionScope::user, keys));
    EXPECT_EQ(host_->call_and_wait("connection_load").value, nullptr) << text;
    EXPECT_TRUE(fs::exists(pc_.record_path()));  // left for a later save or clear
  }
  // Sealed with another entropy: it does not open, so it is no record.
  const std::string valid = R"({"v":1,"backendUrl":"https://a.example","publishableKey":"pk"})";
  ASSERT_TRUE(write_protected_file(pc_.record_path(), as_bytes(valid), as_bytes("another entropy value!"),
                                   ProtectionScope::user, keys));
  EXPECT_EQ(host_->call_and_wait("connection_load").value, nullptr);

  // A record that cannot be read at all is an I/O failure, not an absent record.
  fs::remove(pc_.record_path());
  // A folder in the record's place: the path exists, so it cannot pass for missing, but there is
  // no file to read. The old file has to be removed first to make room for it.
  fs::create_directories(pc_.record_path());
  EXPECT_EQ(failure_code(host_->call_and_wait("connection_load")), "IO");
  EXPECT_EQ(failure_code(host_->call_and_wait("connection_clear")), "IO");
}

TEST(ConnectionCommandsWithoutAUserFolder, FailWithIo) {
  // No variables at all, so there is no per-user folder to find. The values saved below are valid,
  // which leaves the missing folder as the reason for the failure.
  test::CommandHarness host(command_table(), test::fake_environment({}));
  host.ctx.key_source = make_key_file_source;
  EXPECT_EQ(failure_code(host.call_and_wait("connection_save",
                                            {{"backendUrl", "https://a.example"}, {"publishableKey", "pk"}})),
            "IO");
  EXPECT_EQ(failure_code(host.call_and_wait("connection_load")), "IO");
  EXPECT_EQ(failure_code(host.call_and_wait("connection_clear")), "IO");
  EXPECT_EQ(failure_code(host.call_and_wait("connection_code_file")), "IO");
}

// The administrator's file in a machine folder below a temporary root, as root would place it.
class ConnectionCodeFile : public ::testing::Test {
 protected:
  // A skip in SetUp also skips the test body. The rights are needed twice: the files must belong
  // to root, and one test gives a file away with chown.
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to own the administrator's file";
    host_->ctx.machine_root = root_.path();
  }

  // Mode 0644 lets the owner alone write, and chmod sets it whatever the umask is. A failed ASSERT
  // in a helper leaves only the helper, so the calling test would go on.
  void place(const std::string& text) {
    fs::create_directories(machine_folder());
    test::write_text(file(), text);
    ASSERT_EQ(::chmod(file().c_str(), 0644), 0);
  }

  CommandReply read() { return host_->call_and_wait("connection_code_file"); }

  fs::path machine_folder() const { return root_ / "CorvaneAI"; }
  fs::path file() const { return machine_folder() / "connection-code.txt"; }

  test::TempDir home_;
  test::TempDir root_;
  // Declared after home_, because its initialiser reads that folder's path.
  std::unique_ptr<test::CommandHarness> host_ = Pc(home_.path()).start();
};

TEST_F(ConnectionCodeFile, ReturnsTheTrimmedTextOfATrustedFile) {
  // No folder and no file both answer null, while a file of nothing but white space answers an
  // empty text, as a row below shows.
  EXPECT_EQ(read().value, nullptr);  // no machine folder
  fs::create_directories(machine_folder());
  EXPECT_EQ(read().value, nullptr);  // no file

  // The literals are split after an escape because "C" is a hex digit: "\xBFCVAC1" would be read
  // as one longer escape. The white space trimmed in the second row includes U+3000 in front and
  // U+00A0 behind. The 4,096 characters of the last row are the most that is accepted.
  const std::pair<std::string, std::string> cases[] = {
      {"\xEF\xBB\xBF"
       "CVAC1-abc\r\n",
       "CVAC1-abc"},
      {"\t \xE3\x80\x80"
       "CVAC1-a b\xC2\xA0\n",
       "CVAC1-a b"},  // Unicode white space at the ends, not inside
      {"\xEF\xBB\xBF\xEF\xBB\xBF"
       "CVAC1-x",
       "\xEF\xBB\xBF"
       "CVAC1-x"},  // only one mark is dropped
      {" \n ", ""},
      {std::string(4096, 'A'), std::string(4096, 'A')},
  };
  for (const auto& [text, expected] : cases) {
    place(text);
    const auto reply = read();
    ASSERT_EQ(reply.kind, CommandReply::Kind::Value) << reply.value;
    EXPECT_EQ(reply.value, expected);
  }
}

TEST_F(ConnectionCodeFile, RefusesAnOverlongOrNonUtf8FileAndIgnoresAnUntrustedOne) {
  place(std::string(4097, 'A'));
  EXPECT_EQ(failure_code(read()), "INVALID_CODE");
  // 0xC3 opens a two-byte sequence and "(" cannot continue it, so the text is not UTF-8.
  place("CVAC1-\xC3(");
  EXPECT_EQ(failure_code(read()), "INVALID_CODE");

  place("CVAC1-abc");
  // Only owner and group change; text and mode stay as in an accepted file. The reply is null and
  // not an error, just as if there were no file.
  ASSERT_EQ(::chown(file().c_str(), 65534, 65534), 0);
  const auto reply = read();
  EXPECT_EQ(reply.kind, CommandReply::Kind::Value);
  EXPECT_EQ(reply.value, nullptr);
}

}  // namespace
}  // namespace cva
