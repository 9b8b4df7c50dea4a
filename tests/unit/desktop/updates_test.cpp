/*
 * Runs the update check and installation against a local feed server, with real minisign
 * signatures and real tar archives. A test publishes a release, calls the command, then compares
 * the installation folder with a snapshot taken before. Control calls to the server set up the
 * feed and read back which requests were made, which shows how far a refused update got. The
 * snapshot must be current before the command runs, so cases that loop rebuild the installation
 * first. Starting the new program is replaced by a callback that records its path.
 */
#include "desktop/updates.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdlib>
#include <map>

#include "support/command_harness.h"
#include "support/stand_in.h"
#include "support/test_support.h"

namespace cva {
namespace {

namespace fs = std::filesystem;
using test::failure_code;

constexpr char kFeedHost[] = "www.halvreth.example";
constexpr char kFeedPath[] = "/corvane-ai/updates/latest.json";
// Must stay newer than the running version, 1.1.0. Texts such as "corvane-ai 1.2.1" below repeat
// it by hand, so change them together.
constexpr char kOffered[] = "1.2.1";

std::string base64(std::string_view text) {
  std::string out(sodium_base64_ENCODED_LEN(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  // libsodium's length includes a terminating zero: 3 bytes give 4 characters plus the zero, so 5
  // is cut to 4.
  out.resize(out.size() - 1);
  return out;
}

std::string unbase64(const std::string& text) {
  // Decoded data is shorter than its base64 text, so a buffer of the text's size is enough. It is
  // cut to the real length afterwards.
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                    nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
  out.resize(length);
  return out;
}

struct Entry {
  std::string path;
  // Besides libarchive's own types, 0 marks a hard link whose target is in `data`.
  unsigned type = AE_IFREG;
  std::string data;  // a file's contents or a link's target
  unsigned mode = 0644;
};

// A gzip-compressed tar archive written entry by entry as it stands, hostile names included.
std::string tar_gz(const std::vector<Entry>& entries) {
  // The compressed archive must fit into this fixed 1 MiB; libarchive does not enlarge it.
  std::vector<char> buffer(1 << 20);
  std::size_t used = 0;
  archive* out = archive_write_new();
  archive_write_add_filter_gzip(out);
  archive_write_set_format_pax_restricted(out);
  archive_write_open_memory(out, buffer.data(), buffer.size(), &used);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    archive_entry_set_filetype(entry, e.type);
    archive_entry_set_perm(entry, e.mode);
    if (e.type == AE_IFLNK) archive_entry_set_symlink(entry, e.data.c_str());
    // Device 1, 3 is the null device on Linux.
    if (e.type == AE_IFCHR) archive_entry_set_rdev(entry, makedev(1, 3));
    if (e.type == 0) {  // a hard link to an earlier entry
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_hardlink(entry, e.data.c_str());
    }
    // This tests the type in the table, not the one set on the entry, so a hard link gets neither
    // a size nor data.
    if (e.type == AE_IFREG) archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
    // The size must be set before the header is written, since the header carries it.
    archive_write_header(out, entry);
    if (e.type == AE_IFREG) archive_write_data(out, e.data.data(), e.data.size());
    archive_entry_free(entry);
  }
  // Closing flushes the compressor and brings `used` to its final value, so it has to come before
  // the string is built.
  archive_write_close(out);
  archive_write_free(out);
  return std::string(buffer.data(), used);
}

// With the marker below, the least an accepted release must hold: an executable with its run bit
// set.
const Entry kNewExecutable{"corvane-ai", AE_IFREG, "new build", 0755};
const Entry kMarker{kInstallationMarkerName, AE_IFREG, "", 0644};

// Every path below `folder` with its kind and contents, to show that nothing in it changed.
std::map<std::string, std::string> tree(const fs::path& folder) {
  // Access bits are not part of this map, so tests that care about them check them separately.
  std::map<std::string, std::string> out;
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    const auto name = item.path().lexically_relative(folder).string();
    // Links are tested first because the regular-file test follows them. The iterator does not
    // descend into linked folders, so `docs` appears as one link.
    if (item.is_symlink())
      out[name] = "-> " + fs::read_symlink(item.path()).string();
    else if (item.is_regular_file())
      out[name] = test::read_text(item.path());
    else
      out[name] = "folder";
  }
  return out;
}

class Updates : public ::testing::Test {
 protected:
  // SetUp and not a constructor, because ASSERT needs a void function and a failure here must keep
  // the test body from running.
  void SetUp() override {
    ASSERT_TRUE(stand_in.ready()) << "the stand-in did not start; ./test.sh installs devserver/node_modules";
    // The installation trusts only this key, and `publish` signs with it by default.
    harness.ctx.updater.settings.pubkey = make_key("release");
    harness.ctx.updater.http = stand_in.reach();
    harness.ctx.updater.start = [this](const fs::path& executable) {
      started.push_back(executable);
      return Result<void>();
    };
    harness.ctx.executable_path = [this] { return std::optional<fs::path>(install / "corvane-ai"); };
    make_installation();
  }

  // The running release's folder, made again for each case so that one case's fault shows in that case alone.
  void make_installation() {
    // Removes the parent, so anything an earlier case left beside the installation goes too.
    fs::remove_all(install.parent_path());
    fs::create_directories(install / "resources" / "guides");
    test::write_text(install / "corvane-ai", "old build");
    test::write_text(install / kInstallationMarkerName, "");
    fs::permissions(install / "corvane-ai", fs::perms(0755));
    test::write_text(install / "resources" / "guides" / "guide.pdf", "old guide");
    fs::create_directory_symlink("resources", install / "docs");
    // An unusual mode, so that a replacement folder created with default access would be noticed.
    fs::permissions(install, fs::perms(0750));
    // Taken last, once the folder is complete; `expect_untouched` compares against it.
    installed = tree(install);
    started.clear();
  }

  // A password-less minisign key pair; the public key file in base64, as the settings carry it.
  std::string make_key(const std::string& name) {
    const auto base = (dir / name).string();
    const std::string command = "minisign -G -W -p " + base + ".pub -s " + base + ".sec >/dev/null";
    // Needs minisign on the search path; -W makes the key without asking for a password.
    EXPECT_EQ(std::system(command.c_str()), 0);
    // Encodes the whole public key file, its comment line included.
    return base64(test::read_text(base + ".pub"));
  }

  // A release on the feed signed by the stand-in with `key`; the manifest it serves.
  // A null comment leaves minisign's own (a time stamp and the file name).
  Json publish(const std::string& archive, const Json& comment = "corvane-ai 1.2.1",
               const std::string& key = "release", const std::string& version = kOffered) {
    // The server signs with the secret key file, so the key must have been made under this name
    // first. The returned manifest lets a test take a valid signature and reuse it.
    const auto answer = stand_in.control("POST", "updates/releases",
                                         {{"version", version},
                                          {"notes", "Fixes"},
                                          {"archiveBase64", base64(archive)},
                                          {"secretKeyFile", (dir / (key + ".sec")).string()},
                                          {"trustedComment", comment}});
    EXPECT_EQ(answer.status, 200) << answer.body.dump();
    return answer.body;
  }

  // A release whose signature file is given as it stands.
  void publish_signed(const std::string& archive, const std::string& signature_file) {
    // No key is sent, so the server passes the given signature on. This allows a signature that
    // does not belong to the archive.
    const auto answer = stand_in.control(
        "POST", "updates/releases",
        {{"version", kOffered}, {"archiveBase64", base64(archive)}, {"signature", base64(signature_file)}});
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
  }

  void serve_manifest(const Json& manifest) {
    // Replaces only the manifest, with no archive behind it, which is enough for the check
    // command.
    ASSERT_EQ(stand_in.control("PUT", "updates/manifest", {{"manifest", manifest}}).status, 200);
  }

  CommandReply install_offered() { return harness.call_and_wait("update_install", {{"version", kOffered}}); }

  // Call it after `make_installation` or after retaking `installed`, otherwise the tree is
  // compared with an old state.
  void expect_untouched(const std::string& what) {
    EXPECT_EQ(tree(install), installed) << what;
    // The one entry is the installation itself, so a forgotten unpacking or backup folder raises
    // the count.
    EXPECT_EQ(entries_beside_installation(), 1) << what << ": nothing is left beside the installation";
    EXPECT_TRUE(started.empty()) << what;
  }

  long entries_beside_installation() const {
    return std::distance(fs::directory_iterator(install.parent_path()), fs::directory_iterator());
  }

  // The paths below need `dir` first. The harness is last and so destroyed first, while the server
  // and the members its callbacks use still exist.
  test::StandIn stand_in;
  test::TempDir dir;
  fs::path install = dir.path() / "home" / "app";
  std::map<std::string, std::string> installed;
  std::vector<fs::path> started;
  test::CommandHarness harness;
};

TEST_F(Updates, InstallsTheOfferedReleaseInPlaceOfTheFolderAndStartsIt) {
  // The link in `lib` climbs one level and returns to `lib`, so it stays inside and is allowed.
  // The last entry asks for the setuid bit and write access for everyone.
  publish(tar_gz({kMarker, kNewExecutable,
                  {"lib/", AE_IFDIR, "", 0755},
                  {"lib/libhelper.so", AE_IFREG, "helper", 0755},
                  {"lib/current", AE_IFLNK, "../lib/libhelper.so"},
                  {"setuid-tool", AE_IFREG, "x", 04777}}));

  const auto reply = install_offered();
  ASSERT_EQ(failure_code(reply), "");
  EXPECT_EQ(reply.value, nullptr);
  // The path is the final place, not the folder where the release was unpacked.
  EXPECT_EQ(started, std::vector<fs::path>{install / "corvane-ai"});
  // The old `resources` and `docs` are absent: the folder is replaced, not merged.
  EXPECT_EQ(tree(install), (std::map<std::string, std::string>{{"corvane-ai", "new build"},
                                                               {kInstallationMarkerName, ""},
                                                               {"lib", "folder"},
                                                               {"lib/current", "-> ../lib/libhelper.so"},
                                                               {"lib/libhelper.so", "helper"},
                                                               {"setuid-tool", "x"}}));
  EXPECT_EQ(fs::status(install).permissions(), fs::perms(0750)) << "the folder keeps its access";
  EXPECT_EQ(fs::status(install / "corvane-ai").permissions(), fs::perms(0755));
  // 04777 becomes 0755, so the setuid bit and write access for group and others are removed.
  EXPECT_EQ(fs::status(install / "setuid-tool").permissions(), fs::perms(0755));
  EXPECT_EQ(entries_beside_installation(), 1) << "the old release is removed";

  // The manifest, then the archive, asked for as bytes.
  const auto log = stand_in.control("GET", std::string("requests?host=") + kFeedHost).body;
  // Exactly two requests, so the install command fetches the manifest itself without a check
  // before it.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0]["path"], kFeedPath);
  EXPECT_EQ(log[1]["path"], "/corvane-ai/updates/corvane-ai-1.2.1-linux-x86_64.tar.gz");
  EXPECT_EQ(log[1]["headers"]["accept"], "application/octet-stream");
}

TEST_F(Updates, EverySignatureDefectIsRefusedBeforeAnythingIsUnpacked) {
  const std::string archive = tar_gz({kMarker, kNewExecutable});
  // The manifest carries the signature file in base64; decoding gives text that can be edited.
  const std::string good = unbase64(publish(archive)["platforms"]["linux-x86_64"]["signature"]);
  // A valid key pair whose public half is not in the settings.
  make_key("other");
  std::string relabelled = good;
  // Replaces the 16 characters of the comment without signing again. The new comment still names
  // the right version, so only the signature over the comment can reveal the change.
  relabelled.replace(relabelled.find("corvane-ai 1.2.1"), 16, "corvane-ai 1.2.1 beta");

  struct Case {
    std::string name;
    std::function<void()> publish_release;
  };
  const std::vector<Case> cases = {
      {"another key", [&] { publish(archive, "corvane-ai 1.2.1", "other"); }},
      {"a changed archive",
       [&] {
         publish_signed(tar_gz({kMarker, kNewExecutable, {"extra", AE_IFREG, "x"}}), good);
       }},
      {"a changed trusted comment", [&] { publish_signed(archive, relabelled); }},
      {"an older release's comment", [&] { publish(archive, "corvane-ai 1.2.0"); }},
      {"the version inside a word", [&] { publish(archive, "corvane-ai-1.2.1.1"); }},
      {"minisign's own comment", [&] { publish(archive, nullptr); }},
      {"no signature file", [&] { publish_signed(archive, "not a signature"); }},
  };
  for (const auto& c : cases) {
    // Also clears the list of started programs, so each case is judged alone.
    make_installation();
    c.publish_release();
    EXPECT_EQ(failure_code(install_offered()), "INTERNAL") << c.name;
    expect_untouched(c.name);
  }
}

TEST_F(Updates, HostileArchivesAreRefusedAndLeaveTheInstallationAsItWas) {
  // Lowered so a small archive can exceed it: the 65,536 bytes of "big" and the 9 of "new build"
  // make 65,545.
  harness.ctx.updater.limits.max_unpacked_bytes = 64 * 1024;
  const auto outside = dir.path() / "outside";
  struct Case {
    std::string name;
    std::vector<Entry> entries;
  };
  // Each archive is signed correctly, so the refusal comes from its contents. "here/.." looks
  // harmless as text, but `here` links to the folder itself, so the file system resolves it to the
  // parent. "lib/x" is refused although it would land inside, because it is written through a
  // link. In "no executable" the file exists but lacks its run bit.
  const std::vector<Case> cases = {
      {"an absolute path", {kMarker, kNewExecutable, {outside.string(), AE_IFREG, "x"}}},
      {"a climbing path", {kMarker, kNewExecutable, {"lib/../../outside", AE_IFREG, "x"}}},
      {"a link out", {kMarker, kNewExecutable, {"out", AE_IFLNK, "../../outside"}}},
      {"a link to an absolute path", {kMarker, kNewExecutable, {"out", AE_IFLNK, "/etc"}}},
      {"a link climbing through a link",
       {kMarker, kNewExecutable, {"here", AE_IFLNK, "."}, {"up", AE_IFLNK, "here/.."}}},
      {"a file written through a link", {kMarker, kNewExecutable, {"lib", AE_IFLNK, "."}, {"lib/x", AE_IFREG, "x"}}},
      {"a hard link", {kMarker, kNewExecutable, {"again", 0, "corvane-ai"}}},
      {"a device", {kMarker, kNewExecutable, {"null", AE_IFCHR, ""}}},
      {"a pipe", {kMarker, kNewExecutable, {"pipe", AE_IFIFO, ""}}},
      {"an oversized file", {kMarker, kNewExecutable, {"big", AE_IFREG, std::string(64 * 1024, 'x')}}},
      {"no executable", {kMarker, {"corvane-ai", AE_IFREG, "not runnable", 0644}}},
      {"no installation marker", {kNewExecutable}},
  };
  for (const auto& c : cases) {
    make_installation();
    publish(tar_gz(c.entries));
    EXPECT_EQ(failure_code(install_offered()), "INTERNAL") << c.name;
    expect_untouched(c.name);
    // Looks at the path itself, so even a dangling link left there would be found.
    EXPECT_FALSE(fs::exists(fs::symlink_status(outside))) << c.name;
  }
  make_installation();
  // The signature is valid here too, so the failure comes from unpacking.
  publish("not an archive at all");
  EXPECT_EQ(failure_code(install_offered()), "INTERNAL");
  expect_untouched("not an archive");
}

TEST_F(Updates, CheckReportsTheOfferedReleaseAndItsServerVersionOnlyInItsOneForm) {
  // An empty feed is a normal answer with a null value, not a failure.
  EXPECT_EQ(harness.call_and_wait("update_check").value, nullptr) << "nothing published";
  // No archive is published for this entry, so the check has to work from the manifest alone.
  const Json entry = {{"url", "https://www.halvreth.example/corvane-ai/updates/a.tar.gz"},
                      {"signature", "c2ln"}};
  const auto manifest = [&](const Json& extra) {
    Json m = {{"version", kOffered},
              {"pub_date", "2026-12-01T00:00:00Z"},
              {"platforms", {{"linux-x86_64", entry}}}};
    // Overwrites keys of the same name and keeps the rest, so a case states only what differs.
    m.update(extra);
    return m;
  };
  struct Case {
    Json extra;
    Json server_version;
  };
  // Only a string of exactly three numeric parts is passed on. Any other form becomes null, while
  // the release itself is still reported.
  const std::vector<Case> cases = {
      {{{"serverVersion", "2.4.0"}}, "2.4.0"},
      {{{"serverVersion", "2.4"}}, nullptr},
      {{{"serverVersion", "2.4.0.1"}}, nullptr},
      {{{"serverVersion", "v2.4.0"}}, nullptr},
      {{{"serverVersion", "2..0"}}, nullptr},
      {{{"serverVersion", 240}}, nullptr},
      {Json::object(), nullptr},
  };
  for (const auto& c : cases) {
    serve_manifest(manifest(c.extra));
    const auto reply = harness.call_and_wait("update_check");
    // Comparing the dumped text also shows that missing notes come back as an empty string.
    EXPECT_EQ(reply.value.dump(),
              Json({{"version", kOffered}, {"notes", ""}, {"serverVersion", c.server_version}}).dump())
        << c.extra.dump();
  }
  serve_manifest(manifest({{"notes", "Faster answers"}}));
  EXPECT_EQ(harness.call_and_wait("update_check").value["notes"], "Faster answers");

  // Parts are compared in order: 0.9.12 has larger later parts than 1.1.0 but loses on the first.
  for (const char* version : {"1.1.0", "1.0.9", "0.9.12"}) {
    serve_manifest(manifest({{"version", version}}));
    EXPECT_EQ(harness.call_and_wait("update_check").value, nullptr) << version << " is not newer";
  }
  // Unlike a bad server version, faults in these fields fail the whole check. A manifest that
  // lists only another platform counts as one.
  for (const Json& broken : {Json{{"version", "1.2"}}, Json{{"version", 121}}, Json{{"platforms", nullptr}},
                             Json{{"platforms", {{"windows-x86_64", entry}}}}, Json{{"notes", 7}}}) {
    serve_manifest(manifest(broken));
    EXPECT_EQ(failure_code(harness.call_and_wait("update_check")), "INTERNAL") << broken.dump();
  }
}

TEST_F(Updates, InstallRefusesAnotherVersionThanTheOfferedAndDownloadsNothing) {
  EXPECT_EQ(failure_code(install_offered()), "NOT_ALLOWED") << "nothing offered";
  publish(tar_gz({kMarker, kNewExecutable}));
  // The request must equal the offered version exactly; "1.2.10" merely begins with it.
  for (const char* version : {"1.2.0", "1.2.10", "v1.2.1", ""}) {
    EXPECT_EQ(failure_code(harness.call_and_wait("update_install", {{"version", version}})), "NOT_ALLOWED")
        << version;
  }
  // Here the request equals the offer, but the offer is not newer than what is running.
  publish(tar_gz({kMarker, kNewExecutable}), "corvane-ai 1.1.0", "release", "1.1.0");
  EXPECT_EQ(failure_code(harness.call_and_wait("update_install", {{"version", "1.1.0"}})), "NOT_ALLOWED")
      << "the running version";
  // The manifest is the only path requested, so no refusal came after a download.
  for (const auto& path : stand_in.requested_paths(kFeedHost)) EXPECT_EQ(path, kFeedPath);
  expect_untouched("refused versions");
}

// A folder without the marker is not a release we installed (a build folder, a home folder): it is never replaced.
TEST_F(Updates, AFolderThatIsNoInstallationIsRefusedBeforeAnyRequest) {
  publish(tar_gz({kMarker, kNewExecutable}));
  fs::remove(install / kInstallationMarkerName);
  // Removing the marker changed the tree, so the snapshot has to be taken again.
  installed = tree(install);
  // Empties the request log, so what it holds afterwards comes from the install call alone.
  ASSERT_EQ(stand_in.control("DELETE", "requests").status, 200);
  EXPECT_EQ(failure_code(install_offered()), "NOT_ALLOWED");
  EXPECT_EQ(stand_in.requested_paths(kFeedHost), std::vector<std::string>{});
  expect_untouched("no marker");
}

TEST_F(Updates, APerMachineInstallationIsRefusedBeforeAnyRequestWhileTheCheckStillReports) {
  publish(tar_gz({kMarker, kNewExecutable}));
  ASSERT_EQ(stand_in.control("DELETE", "requests").status, 200);
  // Folders that do not exist: should the refusal ever fail, no system folder is at stake.
  for (const char* executable :
       {"/usr/lib/cva-absent/corvane-ai", "/opt/cva-absent/corvane-ai", "/snap/cva-absent/corvane-ai", ""}) {
    // The empty string makes the callback report that the executable's path is unknown, which must
    // be refused as well.
    harness.ctx.executable_path = [executable]() -> std::optional<fs::path> {
      if (*executable == '\0') return std::nullopt;
      return fs::path(executable);
    };
    EXPECT_EQ(failure_code(install_offered()), "NOT_ALLOWED") << executable;
  }
  EXPECT_EQ(stand_in.requested_paths(kFeedHost), std::vector<std::string>{});
  // The callback still reports no path after the loop, so the check does not depend on where the
  // program is installed.
  EXPECT_EQ(harness.call_and_wait("update_check").value["version"], kOffered);
}

}  // namespace
}  // namespace cva
