/*
 * Covers shortcuts from the small rules up to the whole command. Names, the record file and
 * launcher text are tested directly; then `sync_shortcuts` runs against a temporary home folder.
 * One call turns a name and a PNG into icon files, a launcher on the desktop and another in the
 * menu, and a record of the names written. The next call depends on that record: it tells which
 * old launchers may be removed, while the program named inside each launcher decides whether it is
 * ours.
 */
#include "desktop/shortcuts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "desktop/branding_image.h"
#include "desktop/icon_file.h"
#include "desktop/shortcut_name.h"
#include "desktop/shortcut_record.h"
#include "os/desktop_entry.h"
#include "support/command_harness.h"

namespace cva {
namespace {

namespace fs = std::filesystem;

// Length is counted in characters, not bytes: the 30 Devanagari characters pass although most take
// three bytes, while 31 ASCII letters fail. Device names are matched without regard to case on the
// part before the first dot, ignoring a space before it, so "LPT9 .x" is refused as LPT9. "Con
// Ltd" and "LPT10" are different names and pass.
TEST(ShortcutName, AcceptsLettersOfEveryScriptAndRefusesWhatNamesNoFile) {
  struct Case {
    std::string name;
    bool accepted;
  };
  const Case cases[] = {
      {"Acme Labs", true},
      {"A&B (Europe)", true},
      {"O'Neil-2", true},
      {"\u00c5l", true},  // Ål
      {"\u0905\u0928\u0941\u092a\u092e \u0932\u093f\u092e\u093f\u091f\u0947\u0921 \u0915\u0902\u092a\u0928\u0940 "
       "\u0938\u092e\u0942\u0939 \u092d\u093e\u0930\u0924\u0964",
       true},  // 30 Devanagari characters, the last a danda
      {"\u0c24\u0c46\u0c32\u0c41\u0c17\u0c41", true},
      {"COM0", true},
      {"LPT10", true},
      {"CONSOLE", true},
      {"Con Ltd", true},
      {"A", false},
      {std::string(31, 'a'), false},
      {"Acme_Co", false},
      {"Acme/Co", false},
      {" Acme", false},
      {"Acme ", false},
      {"...", false},
      {"- -", false},
      {".Acme", false},  // a hidden file on this desktop
      {"Acme\u0663", false},  // an Arabic-Indic digit
      {"Ac\tme", false},
      {"CON", false},
      {"con", false},
      {"Com1.txt", false},
      {"LPT9 .x", false},
      {"nul.anything", false},
      {"\xff\xfe", false},
  };
  for (const auto& c : cases) EXPECT_EQ(validate_shortcut_name(c.name).has_value(), c.accepted) << c.name;
}

TEST(ShortcutRecord, WritesItsLayoutAndReadsOnlyAWellFormedRecord) {
  test::TempDir dir;
  const auto path = dir / kShortcutRecordFileName;
  ASSERT_TRUE(write_shortcut_record(path, {"Acme Labs", "Acme"}));
  // The comparison is exact, so indentation, key order and the missing final newline are all part
  // of the layout.
  EXPECT_EQ(test::read_text(path), "{\n  \"v\": 1,\n  \"names\": [\n    \"Acme Labs\",\n    \"Acme\"\n  ]\n}");
  EXPECT_EQ(read_shortcut_record(path), (std::vector<std::string>{"Acme Labs", "Acme"}));

  struct Case {
    std::string text;
    std::vector<std::string> names;
  };
  // Another version number is accepted, and a name that breaks the name rules is dropped alone.
  // Any fault of structure discards the whole record: an extra or repeated key, a wrong type, text
  // after the end. The last case is valid JSON padded with spaces, so only its size can refuse it.
  const Case cases[] = {
      {R"({"v": 7, "names": ["Acme", "bad_name", "Zeta"]})", {"Acme", "Zeta"}},
      {R"({"v": 1, "names": ["Acme"], "extra": 1})", {}},
      {R"({"v": 1, "names": ["Acme"], "v": 1})", {}},
      {R"({"v": 256, "names": ["Acme"]})", {}},
      {R"({"v": "1", "names": ["Acme"]})", {}},
      {R"({"v": 1, "names": ["Acme", 3]})", {}},
      {R"({"v": 1, "names": ["Acme"]} x)", {}},
      {R"([1])", {}},
      {"not json", {}},
      {R"({"v": 1, "names": ["Acme"]})" + std::string(kMaxShortcutRecordBytes, ' '), {}},
  };
  for (const auto& c : cases) {
    test::write_text(path, c.text);
    EXPECT_EQ(read_shortcut_record(path), c.names) << c.text.substr(0, 60);
  }
  // A missing file reads as no names, not as an error.
  EXPECT_TRUE(read_shortcut_record(dir / "missing.json").empty());
}

TEST(DesktopEntry, TheProgramReadsBackThroughEveryEscape) {
  // The program path holds a space and each character with a meaning in an Exec line: quote,
  // dollar, backtick, backslash and percent.
  const DesktopEntry entry{"Acme", "/opt/odd dir/a\"b$c`d\\e%f/corvane-ai", "/opt/odd dir", "/x/app.png",
                           "org.example.app"};
  auto text = desktop_entry_text(entry);
  ASSERT_TRUE(text);
  EXPECT_EQ(desktop_entry_program(*text), entry.program);
  // A line break in the name would begin a new line of the entry, so no text is produced.
  EXPECT_FALSE(desktop_entry_text({"Ac\nme", "/a", "/", "/i", "c"}));
  // Only the Exec key of the [Desktop Entry] group counts. Spaces around the equals sign are
  // allowed and arguments are dropped.
  EXPECT_EQ(desktop_entry_program("[Other]\nExec=/x\n[Desktop Entry]\nExec = other-program --flag\n"),
            fs::path("other-program"));
  EXPECT_FALSE(desktop_entry_program("[Desktop Entry]\nName=x\n"));
}

// The picture is 40 × 20, so the command has to square it. A different colour gives different PNG
// bytes, and the icon's file name is derived from those bytes.
std::string png_b64(std::array<std::uint8_t, 4> colour) {
  BrandingImage image{40, 20, Bytes(40 * 20 * 4)};
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) std::copy(colour.begin(), colour.end(), image.rgba.begin() + i);
  return encode_base64url(*encode_png(image));
}

class SyncShortcuts : public ::testing::Test {
 protected:
  // Only the Desktop folder is made here; the menu and data folders are left for the command to
  // create.
  SyncShortcuts() {
    harness_.ctx.executable_path = [this] { return executable_; };
    fs::create_directories(desktop_);
  }

  CommandReply sync(const std::string& name, const std::string& png) {
    return harness_.call_and_wait("sync_shortcuts", {{"name", name}, {"pngB64", png}});
  }

  // Asks the production function for the path, so the tests follow its naming scheme.
  fs::path link(const fs::path& location, const std::string& name) const {
    return shortcut_link_path(location, kAppIdentifier, name);
  }

  // The directory iterator throws when the folder is missing, so call this only after a sync that
  // succeeded or after creating the folder.
  std::set<std::string> branding_files() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(user_ / "branding")) names.insert(entry.path().filename());
    return names;
  }

  test::TempDir home_;
  fs::path desktop_ = home_ / "Desktop";
  fs::path menu_ = home_ / "data/applications";
  fs::path user_ = home_ / "data/CorvaneAI";
  std::optional<fs::path> executable_ = home_ / "app/corvane-ai";
  // Points the home, data and config folders into the temporary one, so the real desktop and menu
  // stay untouched.
  test::CommandHarness harness_{
      command_table(), test::fake_environment({{"HOME", home_.path().string()},
                                               {"XDG_DATA_HOME", (home_ / "data").string()},
                                               {"XDG_CONFIG_HOME", (home_ / "config").string()}})};
};

TEST_F(SyncShortcuts, TheFirstCallWritesIconLaunchersAndRecordAndClearsOtherIcons) {
  fs::create_directories(user_ / "branding");
  // Two leftovers that fit the icon naming pattern and one that does not; only the first two may
  // be deleted.
  test::write_text(user_ / "branding/app-0123abcd.ico", "old");
  test::write_text(user_ / "branding/app-0123abcd.png", "old");
  test::write_text(user_ / "branding/app-XYZ.ico", "not ours");

  const std::string png = png_b64({200, 30, 30, 255});
  ASSERT_EQ(test::failure_code(sync("Acme Labs", png)), "");

  // "app-", eight characters and ".ico" make 16, so the first 12 are the stem that the PNG beside
  // it shares.
  const std::string icon = shortcut_icon_file_name(*decode_base64url(png));
  const std::string image = icon.substr(0, 12) + ".png";
  EXPECT_EQ(icon.size(), 16u);
  EXPECT_EQ(branding_files(), (std::set<std::string>{icon, image, "app-XYZ.ico"}));
  // The explicit length is needed because the literal begins with a zero byte.
  EXPECT_EQ(test::read_text(user_ / "branding" / icon).substr(0, 4), std::string("\0\0\1\0", 4));
  for (const auto& location : {desktop_, menu_}) {
    const std::string text = test::read_text(link(location, "Acme Labs"));
    EXPECT_NE(text.find("\nName=Acme Labs\n"), std::string::npos);
    EXPECT_NE(text.find("\nIcon=" + (user_ / "branding" / image).string() + "\n"), std::string::npos);
    EXPECT_NE(text.find("\nStartupWMClass=org.halvreth.corvaneai\n"), std::string::npos);
    EXPECT_EQ(desktop_entry_program(text), *executable_);
    struct stat info {};
    ASSERT_EQ(::stat(link(location, "Acme Labs").c_str(), &info), 0);
    // The launcher is executable, and only its owner has access.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
  }
  EXPECT_EQ(read_shortcut_record(user_ / "shortcuts.json"), (std::vector<std::string>{"Acme Labs"}));
  auto branding = lock_state(harness_.state.branding);
  ASSERT_TRUE(branding);
  EXPECT_EQ((*branding)->display_name, "Acme Labs");
}

TEST_F(SyncShortcuts, RenamingRemovesOurOldLaunchersAndLeavesOtherProgramsAlone) {
  const std::string png = png_b64({10, 200, 10, 255});
  ASSERT_EQ(test::failure_code(sync("Acme", png)), "");
  // Another program's launcher that happens to carry a recorded name.
  test::write_text(link(menu_, "Beta"), "[Desktop Entry]\nExec=/usr/bin/other\n");
  // The record now claims both names, so "Beta" is up for removal as well, and only the program in
  // its Exec line saves it.
  ASSERT_TRUE(write_shortcut_record(user_ / "shortcuts.json", {"Acme", "Beta"}));

  ASSERT_EQ(test::failure_code(sync("Acme Labs", png)), "");
  EXPECT_FALSE(fs::exists(link(desktop_, "Acme")));
  EXPECT_FALSE(fs::exists(link(menu_, "Acme")));
  EXPECT_TRUE(fs::exists(link(menu_, "Beta")));
  EXPECT_TRUE(fs::exists(link(desktop_, "Acme Labs")));
  // "Beta" leaves the record although its launcher stays.
  EXPECT_EQ(read_shortcut_record(user_ / "shortcuts.json"), (std::vector<std::string>{"Acme Labs"}));

  // A new image gives a new icon; the old one goes once no old name is left.
  const auto before = branding_files();
  // The new name differs only in case, yet it is another file here, so the old launcher must go.
  ASSERT_EQ(test::failure_code(sync("ACME LABS", png_b64({1, 2, 3, 255}))), "");
  EXPECT_FALSE(fs::exists(link(desktop_, "Acme Labs")));
  // One .ico and one .png: the pair for the earlier image is gone.
  EXPECT_EQ(branding_files().size(), 2u);
  EXPECT_NE(branding_files(), before);
}

TEST_F(SyncShortcuts, TheSameNameAndImageTwiceRewritesTheSameFiles) {
  const std::string png = png_b64({10, 20, 30, 255});
  ASSERT_EQ(test::failure_code(sync("Acme", png)), "");
  const auto files = branding_files();
  // The recorded name equals the new one and must not be cleared away as an old launcher.
  ASSERT_EQ(test::failure_code(sync("Acme", png)), "");
  EXPECT_EQ(branding_files(), files);
  EXPECT_TRUE(fs::exists(link(desktop_, "Acme")));
  EXPECT_EQ(read_shortcut_record(user_ / "shortcuts.json"), (std::vector<std::string>{"Acme"}));
}

TEST_F(SyncShortcuts, RefusalsAndFailures) {
  const std::string png = png_b64({10, 20, 30, 255});
  EXPECT_EQ(test::failure_code(sync("Acme_Co", png)), "NOT_ALLOWED");
  // Base64url is accepted without padding only.
  EXPECT_EQ(test::failure_code(sync("Acme", png + "=")), "NOT_ALLOWED");
  // A decodable text that is no PNG: the name is taken, nothing is written.
  EXPECT_EQ(test::failure_code(sync("Gamma", encode_base64url(as_bytes("GIF89a....")))), "NOT_ALLOWED");
  EXPECT_FALSE(fs::exists(link(desktop_, "Gamma")));
  // The lock is a temporary released at the end of this statement, so the calls below can take it
  // again.
  EXPECT_EQ((*lock_state(harness_.state.branding))->display_name, "Gamma");

  executable_.reset();
  EXPECT_EQ(test::failure_code(sync("Acme", png)), "IO");
  // Restored so that the next failure can come only from the Desktop path.
  executable_ = home_ / "app/corvane-ai";
  // A file where the Desktop folder should be.
  fs::remove_all(desktop_);
  test::write_text(desktop_, "");
  EXPECT_EQ(test::failure_code(sync("Acme", png)), "IO");
}

}  // namespace
}  // namespace cva
