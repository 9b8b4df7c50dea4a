/*
 * Tests how a file name is made usable for saving, and how save_file and show_in_folder work
 * together. A save checks the request, prepares the starting folder, shows the dialog, completes
 * the extension, asks before replacing and then writes; show_in_folder accepts the path that such
 * a save returned. The fixture shares its fake dialogs and file manager with the command context,
 * so a test sets an answer first and reads the recorded calls afterwards. The last test keeps the
 * context's own file manager and listens on a private session bus.
 */
#include "files/files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/command_harness.h"
#include "support/fake_dialogs.h"
#include "support/file_manager_service.h"

namespace cva {
namespace {

namespace fs = std::filesystem;
using test::failure_code;

TEST(ExportNames, SanitizeKeepsUsableNamesAndReplacesTheRest) {
  struct Case {
    std::string in;
    std::string out;
  };
  // In the third row the space and 149 "b" fill the 150 characters, so trimming leaves 149;
  // trimming first would have let a "c" in. Reserved device names count in either case and with an
  // extension or a space after them, but only as the whole stem, so "COM10" and "CONSOLE" pass. A
  // name with nothing but dots, spaces and underscores gives the default, while a leading dot
  // before real text stays.
  const Case cases[] = {
      {"report.docx", "report.docx"},
      {std::string(200, 'a'), std::string(150, 'a')},
      {" " + std::string(149, 'b') + "ccc", std::string(149, 'b')},  // cut to 150 before trimming
      {"  Q3 <draft>.txt. . ", "Q3 _draft_.txt"},
      {"a/b\\c:d*e?f\"g|h", "a_b_c_d_e_f_g_h"},
      {"tab\there\x7f", "tab_here_"},
      {"\u3000Bericht\u00a0", "Bericht"},
      {"CON", kExportDefaultName},
      {"com1.docx", kExportDefaultName},
      {"lpt0", kExportDefaultName},
      {"nul .txt", kExportDefaultName},
      {"COM10", "COM10"},
      {"CONSOLE", "CONSOLE"},
      {". . .", kExportDefaultName},
      {"_ _", kExportDefaultName},
      {"", kExportDefaultName},
      {".profile", ".profile"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_export_name(c.in), c.out) << c.in;
}

TEST(ExportNames, AnAllowedExtensionIsKeptOrTheFirstIsAppended) {
  struct Case {
    std::string name;
    std::vector<std::string> extensions;
    std::string out;
  };
  // The extension is compared without regard to case and kept as typed. A name that is only a dot
  // and letters has no extension yet, so ".docx" gains one; ".." plus ".pdf" gives "...pdf".
  const Case cases[] = {
      {"minutes", {"docx"}, "minutes.docx"},
      {"minutes.DOCX", {"docx"}, "minutes.DOCX"},
      {"minutes.txt", {"docx"}, "minutes.txt.docx"},
      {"chart.png", {"svg", "png"}, "chart.png"},
      {".docx", {"docx"}, ".docx.docx"},
      {"..", {"pdf"}, "...pdf"},
      {"a.b.pdf", {"pdf"}, "a.b.pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(ensure_allowed_extension(c.name, c.extensions), c.out) << c.name;
}

TEST(ExportNames, ExtensionListsAndFilterNamesAreChecked) {
  using List = std::vector<std::string>;
  // Leading dots are removed and case is folded before duplicates are dropped, so "..Docx" and
  // "docx" become one entry at the place of the first.
  EXPECT_EQ(*normalize_export_extensions({".PDF", "pdf"}), List{"pdf"});
  EXPECT_EQ(*normalize_export_extensions({"..Docx", "xlsx", "docx"}), (List{"docx", "xlsx"}));
  // One bad entry refuses the whole list, and "..." has nothing left after its dots. Eleven times
  // "pdf" is refused although it would shrink to one entry, so the length is checked before
  // duplicates are dropped.
  const List refused[] = {{}, {"exe"}, {""}, {"..."}, {"pdf", "p df"}, List(11, "pdf")};
  for (const auto& list : refused) EXPECT_FALSE(normalize_export_extensions(list)) << list.size();

  // Each of these characters takes two bytes in UTF-8, 128 in all, so the limit of 64 counts
  // characters and not bytes.
  std::string sixty_four_wide;
  for (int i = 0; i < 64; ++i) sixty_four_wide += "\u00e9";
  for (const std::string& name :
       {std::string("Word document"), std::string(64, 'x'), sixty_four_wide, std::string(" padded ")}) {
    EXPECT_TRUE(validate_filter_name(name)) << name;
  }
  // U+0085 is a control character outside ASCII, so looking only for bytes below 0x20 would miss
  // it.
  for (const std::string& name :
       {std::string(), std::string(65, 'x'), std::string("a\tb"), std::string("a\u0085")}) {
    EXPECT_FALSE(validate_filter_name(name)) << name;
  }
}

class FakeFileManager final : public FileManager {
 public:
  Result<void> show_item(const fs::path& file) override {
    std::lock_guard lock(mutex_);
    // Recorded before the failure is reported, so a call that fails is in the list too.
    shown_.push_back(file);
    if (fail_) return AppError::io();
    return {};
  }
  // Returns a copy made under the lock, so the caller can look at it even if show_item runs on
  // another thread.
  std::vector<fs::path> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }
  void fail() {
    std::lock_guard lock(mutex_);
    fail_ = true;
  }

 private:
  std::mutex mutex_;
  std::vector<fs::path> shown_;
  bool fail_ = false;
};

class SaveCommands : public ::testing::Test {
 protected:
  SaveCommands() {
    harness_.ctx.dialogs = dialogs_;
    harness_.ctx.file_manager = file_manager_;
  }

  // The answer has to be set before the call because the dialog is asked during it; nullopt stands
  // for a cancel. The default bytes are "hello" in base64url without padding.
  CommandReply save(const std::optional<fs::path>& answer, std::string bytes_b64 = "aGVsbG8",
                    Json extensions = {"docx"}, std::string default_name = "Q3 report") {
    dialogs_->answer_save(answer);
    return harness_.call_and_wait("save_file", {{"defaultName", std::move(default_name)},
                                                {"bytesB64", std::move(bytes_b64)},
                                                {"filterName", "Word document"},
                                                {"extensions", std::move(extensions)}});
  }
  CommandReply show(const std::string& path) {
    return harness_.call_and_wait("show_in_folder", {{"path", path}});
  }

  // The order matters: the folders and the harness's HOME are built from home_, so it comes first.
  // Members are destroyed in reverse, so the harness goes while the fakes and the folder still
  // exist.
  test::TempDir home_;
  fs::path documents_ = home_ / "Documents";
  fs::path start_ = documents_ / "Corvane AI";
  std::shared_ptr<test::FakeDialogs> dialogs_ = std::make_shared<test::FakeDialogs>();
  std::shared_ptr<FakeFileManager> file_manager_ = std::make_shared<FakeFileManager>();
  test::CommandHarness harness_{command_table(), test::fake_environment({{"HOME", home_.path().string()}})};
};

TEST_F(SaveCommands, SavesTheBytesWhereTheUserChoseAndRevealsOnlyThatPath) {
  const fs::path target = start_ / "Q3 report.docx";
  const CommandReply saved = save(target);
  ASSERT_EQ(saved.value, target.string());
  EXPECT_EQ(test::read_text(target), "hello");

  ASSERT_EQ(dialogs_->save_calls().size(), 1u);
  const auto call = dialogs_->save_calls()[0];
  EXPECT_EQ(call.start_folder, start_);
  // Nothing in the test made this folder, so the command did.
  EXPECT_TRUE(fs::is_directory(start_));
  EXPECT_EQ(call.suggested_name, "Q3 report.docx");
  EXPECT_EQ(call.filter.name, "Word document");
  EXPECT_EQ(call.filter.extensions, std::vector<std::string>{"docx"});

  // Saving again replaces the file in one step, after one "Yes": no partial file or temporary sibling is left.
  dialogs_->answer_replace(true);
  ASSERT_EQ(save(target, "d29ybGQ").value, target.string());
  EXPECT_EQ(dialogs_->replace_questions(), std::vector<fs::path>{target});
  EXPECT_EQ(test::read_text(target), "world");
  EXPECT_EQ(std::distance(fs::directory_iterator(start_), fs::directory_iterator()), 1);

  EXPECT_TRUE(show(target.string()).value.is_null());
  EXPECT_EQ(file_manager_->shown(), std::vector<fs::path>{target});
  // The double slash leads to the same file and is refused all the same: the path must match the
  // returned text exactly, case included.
  for (const std::string& other : {start_.string() + "//Q3 report.docx", start_.string() + "/q3 report.docx",
                                   (home_ / "elsewhere.docx").string()}) {
    EXPECT_EQ(failure_code(show(other)), "NOT_ALLOWED") << other;
  }
  EXPECT_EQ(file_manager_->shown().size(), 1u);
}

TEST_F(SaveCommands, InvalidRequestsNeverShowTheDialog) {
  struct Case {
    Json extensions;
    std::string filter;
    std::string bytes;
  };
  const Json docx = {"docx"};
  // Each row has one invalid value and is good otherwise, so the refusal can be put down to that
  // value. "A" carries 6 bits, too few for a byte; "AB" carries 12, of which the last four are
  // 0001 and not zero. 139,810,136 characters are 34,952,534 groups of 3 bytes, or 104,857,602,
  // where 100 MiB is 104,857,600.
  const Case cases[] = {
      {Json::array(), "Word", "aGVsbG8"},
      {{"exe"}, "Word", "aGVsbG8"},
      {Json(std::vector<std::string>(11, "docx")), "Word", "aGVsbG8"},
      {docx, "", "aGVsbG8"},
      {docx, std::string(65, 'w'), "aGVsbG8"},
      {docx, "Wo\nrd", "aGVsbG8"},
      {docx, "Word", "aGVsbG8="},
      {docx, "Word", "aGVs bG8"},
      {docx, "Word", "aGVs+G8"},
      {docx, "Word", "A"},                            // one character left in the last group
      {docx, "Word", "AB"},                           // unused bits not zero
      {docx, "Word", std::string(139'810'136, 'A')},  // decodes to 2 bytes over 100 MiB
      {docx, "Word", std::string(139'810'137, 'A')},  // over the text limit
  };
  for (const auto& c : cases) {
    const CommandReply reply = harness_.call_and_wait("save_file", {{"defaultName", "x"},
                                                                    {"bytesB64", c.bytes},
                                                                    {"filterName", c.filter},
                                                                    {"extensions", c.extensions}});
    EXPECT_EQ(failure_code(reply), "NOT_ALLOWED")
        << c.extensions.dump() << " " << c.filter << " " << c.bytes.substr(0, 10);
  }
  EXPECT_TRUE(dialogs_->save_calls().empty());

  // Empty text is valid input, not a missing value: it makes a file of zero bytes.
  ASSERT_EQ(save(start_ / "empty.txt", "", {"txt"}).value, (start_ / "empty.txt").string());
  EXPECT_EQ(fs::file_size(start_ / "empty.txt"), 0u);
}

TEST_F(SaveCommands, ACancelledDialogWritesAndRemembersNothing) {
  EXPECT_TRUE(save(std::nullopt).value.is_null());
  // The starting folder is made before the dialog opens, so it exists even after a cancel and is
  // merely empty.
  EXPECT_EQ(std::distance(fs::directory_iterator(start_), fs::directory_iterator()), 0);
  EXPECT_EQ(failure_code(show((start_ / "Q3 report.docx").string())), "NOT_ALLOWED");
}

TEST_F(SaveCommands, AnExistingFileIsReplacedOnlyAfterOneYes) {
  ASSERT_EQ(save(start_ / "minutes").value, (start_ / "minutes.docx").string());
  EXPECT_EQ(test::read_text(start_ / "minutes.docx"), "hello");
  EXPECT_FALSE(fs::exists(start_ / "minutes"));
  EXPECT_TRUE(dialogs_->replace_questions().empty());  // nothing was there to replace

  // The name as typed, and one that gains its extension after the dialog: both are the existing file.
  for (const fs::path& typed : {start_ / "minutes.docx", start_ / "minutes"}) {
    SCOPED_TRACE(typed);
    // The fake keeps its questions from one save to the next, so the new ones are counted from
    // here.
    const std::size_t asked = dialogs_->replace_questions().size();
    dialogs_->answer_replace(false);
    EXPECT_TRUE(save(typed, "d29ybGQ").value.is_null());
    EXPECT_EQ(test::read_text(start_ / "minutes.docx"), "hello");
    // A saved file is remembered under the name with its extension, so the bare name is refused.
    EXPECT_EQ(failure_code(show((start_ / "minutes").string())), "NOT_ALLOWED");

    dialogs_->answer_replace(true);
    ASSERT_EQ(save(typed, "d29ybGQ").value, (start_ / "minutes.docx").string());
    EXPECT_EQ(test::read_text(start_ / "minutes.docx"), "world");
    // Puts the old content back, or the next round's check after a "No" would read "world".
    test::write_text(start_ / "minutes.docx", "hello");

    const auto questions = dialogs_->replace_questions();
    // One question for each of the two saves. For the bare name it is also about minutes.docx, so
    // it comes after the extension is added; asking about "minutes" would find no file there and
    // replace the other one silently.
    ASSERT_EQ(questions.size(), asked + 2);
    EXPECT_EQ(questions[asked], start_ / "minutes.docx");
    EXPECT_EQ(questions[asked + 1], start_ / "minutes.docx");
  }
}

TEST_F(SaveCommands, DocumentsTakeTheUsersDefaultBitsAndAReplacedFileKeepsItsOwn) {
  // The umask belongs to the whole process, so the old value is kept to be put back. A new file
  // gets 0666 without the masked bits: 022 leaves 0644 and 077 leaves 0600.
  const mode_t previous_umask = ::umask(022);
  ASSERT_EQ(save(start_ / "new.docx").value, (start_ / "new.docx").string());
  EXPECT_EQ(fs::status(start_ / "new.docx").permissions(), fs::perms(0644));
  ::umask(077);
  ASSERT_EQ(save(start_ / "own.docx").value, (start_ / "own.docx").string());
  EXPECT_EQ(fs::status(start_ / "own.docx").permissions(), fs::perms(0600));

  test::write_text(start_ / "shared.docx", "old");
  // Setting permissions directly ignores the umask. Under 077 a newly made file would end up as
  // 0600, so finding 0664 afterwards shows that the replaced file's bits were carried over.
  fs::permissions(start_ / "shared.docx", fs::perms(0664));
  dialogs_->answer_replace(true);
  ASSERT_EQ(save(start_ / "shared.docx").value, (start_ / "shared.docx").string());
  ::umask(previous_umask);
  EXPECT_EQ(test::read_text(start_ / "shared.docx"), "hello");
  EXPECT_EQ(fs::status(start_ / "shared.docx").permissions(), fs::perms(0664));
}

TEST_F(SaveCommands, TheStartingFolderIsNamedAfterTheDisplayName) {
  struct Case {
    std::string display_name;
    std::string folder;
  };
  // The slash becomes an underscore and the umlaut stays; a name with nothing usable in it, or a
  // reserved one, falls back to the default folder name.
  const Case cases[] = {
      {"Acme/Qualit\u00e4t", "Acme_Qualit\u00e4t"}, {"...", "Corvane AI"}, {"CON", "Corvane AI"}};
  for (const auto& c : cases) {
    (*lock_state(harness_.state.branding))->display_name = c.display_name;
    // A cancelled save is enough, since only the folder and the dialog's arguments matter. The
    // lock on the branding was a temporary that ended with its statement, so it is free when the
    // command runs.
    EXPECT_TRUE(save(std::nullopt).value.is_null());
    EXPECT_EQ(dialogs_->save_calls().back().start_folder, documents_ / c.folder) << c.display_name;
    EXPECT_TRUE(fs::is_directory(documents_ / c.folder));
  }

  // No usable Documents folder: the dialog opens where it likes and nothing fails.
  fs::remove_all(documents_);
  // A plain file at this path keeps the folder from being made; the dialog then gets an empty
  // starting path.
  test::write_text(documents_, "a file, not a folder");
  EXPECT_TRUE(save(std::nullopt).value.is_null());
  EXPECT_EQ(dialogs_->save_calls().back().start_folder, fs::path());
}

TEST_F(SaveCommands, AFailedWriteIsIoAndRemembersNothing) {
  // The chosen name belongs to a folder that is not empty, and a file cannot be renamed over it.
  // The "Yes" set next rules out a declined replacement as the reason for the failure.
  fs::create_directories(start_ / "taken.docx" / "inside");
  dialogs_->answer_replace(true);
  EXPECT_EQ(failure_code(save(start_ / "taken.docx")), "IO");
  EXPECT_TRUE(fs::is_directory(start_ / "taken.docx" / "inside"));
  EXPECT_EQ(std::distance(fs::directory_iterator(start_), fs::directory_iterator()), 1);  // no temporary left
  EXPECT_EQ(failure_code(show((start_ / "taken.docx").string())), "NOT_ALLOWED");

  EXPECT_EQ(failure_code(save(fs::path("relative.docx"))), "IO");
}

TEST_F(SaveCommands, RevealingRefusesQuotesAndReportsAFileManagerThatFails) {
  const fs::path quoted = start_ / "say \"hi\".docx";
  // Saving under a name with double quotes works and returns the path, so the refusal to reveal it
  // comes from the quotes.
  ASSERT_EQ(save(quoted).value, quoted.string());
  EXPECT_EQ(failure_code(show(quoted.string())), "NOT_ALLOWED");

  const fs::path plain = start_ / "plain.docx";
  ASSERT_EQ(save(plain).value, plain.string());
  file_manager_->fail();
  EXPECT_EQ(failure_code(show(plain.string())), "IO");
  // A missing file manager is reported in the same way as one that fails.
  harness_.ctx.file_manager = nullptr;
  EXPECT_EQ(failure_code(show(plain.string())), "IO");
}

// The application's own context, with the desktop's file manager on a private session bus: what a user saves
// is then shown selected in its folder.
TEST(SaveAndReveal, TheApplicationsContextRevealsASavedFileInTheFileManager) {
  if (!test::can_run_private_bus()) GTEST_SKIP() << "no dbus-daemon to run a private session bus";
  // Declared before the harness, so the service is up first and outlasts it. Unlike in the
  // fixture, no file manager is put into the context.
  test::FileManagerService service;
  test::TempDir home;
  auto dialogs = std::make_shared<test::FakeDialogs>();
  test::CommandHarness harness{command_table(), test::fake_environment({{"HOME", home.path().string()}})};
  harness.ctx.dialogs = dialogs;

  const fs::path target = home / "Documents" / "Corvane AI" / "Q3 report.docx";
  dialogs->answer_save(target);
  const CommandReply saved = harness.call_and_wait("save_file", {{"defaultName", "Q3 report"},
                                                                 {"bytesB64", "aGVsbG8"},
                                                                 {"filterName", "Word document"},
                                                                 {"extensions", {"docx"}}});
  ASSERT_EQ(saved.value, target.string());
  EXPECT_TRUE(harness.call_and_wait("show_in_folder", {{"path", target.string()}}).value.is_null());
  const auto calls = service.calls();
  ASSERT_EQ(calls.size(), 1u);
  // Spaces become %20 while the slashes stay. The temporary folder's path is added as it is, which
  // holds only while it has no character that needs escaping.
  EXPECT_EQ(calls[0].uris, std::vector<std::string>{"file://" + home.path().string() +
                                                    "/Documents/Corvane%20AI/Q3%20report.docx"});
}

}  // namespace
}  // namespace cva
