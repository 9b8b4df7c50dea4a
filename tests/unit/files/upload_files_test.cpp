/*
 * Runs the upload commands through a command harness, with a fake dialog that supplies the picked
 * path. A pick records a file and answers a handle; hash and read then work through that handle
 * until it is cancelled, released or evicted by newer picks. Hashing reports progress on a
 * channel, which the tests also use to know that a hash is under way before they disturb it. Most
 * tests pick a real file in a temporary folder, change something, and compare the failure code.
 */
#include "files/upload_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "support/command_harness.h"
#include "support/fake_dialogs.h"

namespace cva {
namespace {

namespace fs = std::filesystem;
using test::channel_arg;
using test::failure_code;

constexpr std::uint64_t kMiB = 1 << 20;
constexpr std::uint64_t kGiB = 1ull << 30;

// A file of `size` zero bytes that takes no disk space.
void make_sparse(const fs::path& path, std::uint64_t size) {
  test::write_text(path, "");
  fs::resize_file(path, size);
}

std::string random_text(std::size_t size) {
  Bytes bytes(size);
  random_bytes(bytes);
  return {bytes.begin(), bytes.end()};
}

// Gives the file back its former modification time, so only what a change leaves besides the time is seen.
void set_modified(const fs::path& path, const struct timespec& time) {
  // utimensat takes the access time and the modification time; both get the same value. The
  // inode's change time cannot be set this way and still moves on.
  const struct timespec times[2] = {time, time};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

struct timespec modified_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mtim;
}

class UploadCommands : public ::testing::Test {
 protected:
  UploadCommands() { harness_.ctx.dialogs = dialogs_; }

  // The dialog's answer has to be in place before the command runs, since the command asks for it
  // while the call is being waited for.
  CommandReply pick(const fs::path& path, Json extensions = {"pdf", "txt"}) {
    dialogs_->answer_pick(path);
    return harness_.call_and_wait("upload_pick", {{"extensions", std::move(extensions)}});
  }

  // For files that must be accepted. A refused pick, whose handle is null, is recorded as a
  // failure and gives an empty string, so the caller goes on with a handle that no command
  // accepts.
  std::string pick_handle(const fs::path& path) {
    const CommandReply reply = pick(path);
    if (reply.kind != CommandReply::Kind::Value || !reply.value.is_object() ||
        !reply.value["handle"].is_string()) {
      ADD_FAILURE() << "pick of " << path << " gave " << reply.value.dump();
      return {};
    }
    return reply.value["handle"];
  }

  // Returns without waiting, so a test can act while the hash runs. Tests with several hashes give
  // each its own channel number to keep their messages apart.
  std::size_t start_hash(const std::string& handle, std::uint64_t channel) {
    return harness_.start("upload_hash", {{"handle", handle}, {"onProgress", channel_arg(channel)}});
  }
  CommandReply hash(const std::string& handle, std::uint64_t channel = 1) {
    return harness_.wait_for(start_hash(handle, channel));
  }
  CommandReply read(const std::string& handle, std::uint64_t offset, std::uint64_t length) {
    return harness_.call_and_wait("upload_read",
                                  {{"handle", handle}, {"offset", offset}, {"length", length}});
  }
  // Keeps the main loop running until the hash has sent something, which shows that it has
  // started.
  bool wait_for_first_message(std::uint64_t channel) {
    return harness_.run_main_until([&] { return !harness_.channel_messages(channel).empty(); });
  }

  test::TempDir dir_;
  std::shared_ptr<test::FakeDialogs> dialogs_ = std::make_shared<test::FakeDialogs>();
  test::CommandHarness harness_;
};

TEST_F(UploadCommands, PickRefusesWhatCannotBeUploadedWithANullHandle) {
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> make;
    bool accepted;
    std::optional<std::uint64_t> size;
  };
  const auto text = [](std::string content) {
    return [content](const fs::path& p) { test::write_text(p, content); };
  };
  const auto sparse = [](std::uint64_t size) { return [size](const fs::path& p) { make_sparse(p, size); }; };
  test::write_text(dir_ / "target.txt", "12345678");
  // The limit of 1 GiB is inclusive, and an empty file is refused. ".pdf" is a name without an
  // extension, a capital extension counts, and the dot and space after "minutes.txt" are ignored.
  // The link is judged by its target's 8 bytes. The folder's size depends on the file system, so
  // it is not compared. The FIFO has no writer, so a plain blocking open for reading would hang
  // the test.
  const Case cases[] = {
      {"folder.pdf", [](const fs::path& p) { fs::create_directory(p); }, false, std::nullopt},
      {"notes.exe", text("hello"), false, 5},
      {"noextension", text("abc"), false, 3},
      {".pdf", text("abc"), false, 3},
      {"empty.pdf", text(""), false, 0},
      {"huge.pdf", sparse(kGiB + 1), false, kGiB + 1},
      {"pipe.pdf", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false, 0},
      {"exact.pdf", sparse(kGiB), true, kGiB},
      {"Report.PDF", text("abc"), true, 3},
      {"minutes.txt. ", text("abcd"), true, 4},
      {"link.pdf", [&](const fs::path& p) { fs::create_symlink(dir_ / "target.txt", p); }, true, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir_ / c.name;
    c.make(path);
    const CommandReply reply = pick(path);
    // A file that cannot be uploaded is no error: the reply is an ordinary value with its name and
    // size, and only the handle is null.
    ASSERT_EQ(reply.kind, CommandReply::Kind::Value) << reply.value.dump();
    // "handle" before "fileName" is not alphabetical, so this holds only while the JSON type keeps
    // the order of insertion.
    std::vector<std::string> members;
    for (const auto& member : reply.value.items()) members.push_back(member.key());
    EXPECT_EQ(members, (std::vector<std::string>{"handle", "fileName", "sizeBytes"}));  // the page reads them so
    EXPECT_EQ(reply.value["fileName"], c.name);
    if (c.size) {
      EXPECT_EQ(reply.value["sizeBytes"], *c.size);
    }
    if (c.accepted) {
      ASSERT_TRUE(reply.value["handle"].is_string());
      EXPECT_TRUE(HandleId::parse(reply.value["handle"].get<std::string>()));
    } else {
      EXPECT_TRUE(reply.value["handle"].is_null());
    }
  }
}

TEST_F(UploadCommands, PickChecksItsListBeforeTheDialogAndFailsOnUnusableAnswers) {
  // An empty list, ten entries, a refused type, and entries with nothing left once the leading
  // dots are gone. In the last list a single bad entry spoils the good one beside it.
  const Json refused[] = {
      Json::array(), {"pdf", "docx", "xlsx", "pptx", "txt", "csv", "png", "jpg", "jpeg", "pdf"},
      {"exe"},       {""},
      {"..."},       {"pdf", "pdf.exe"}};
  for (const auto& extensions : refused) {
    EXPECT_EQ(failure_code(harness_.call_and_wait("upload_pick", {{"extensions", extensions}})),
              "NOT_ALLOWED")
        << extensions.dump();
  }
  EXPECT_TRUE(dialogs_->pick_calls().empty());

  // No answer was prepared, so the dialog counts as cancelled and the reply is null. The three
  // entries reach it as two: leading dots are dropped, letters made small and the repeated "pdf"
  // left out.
  const CommandReply cancelled =
      harness_.call_and_wait("upload_pick", {{"extensions", {".PDF", "pdf", "..Docx"}}});
  EXPECT_TRUE(cancelled.value.is_null());
  ASSERT_EQ(dialogs_->pick_calls().size(), 1u);
  EXPECT_EQ(dialogs_->pick_calls()[0].name, "Files you can upload");
  EXPECT_EQ(dialogs_->pick_calls()[0].extensions, (std::vector<std::string>{"pdf", "docx"}));

  // A relative path, a missing file and a path without a file name fail with IO, unlike the
  // refusals above that answer a null handle.
  EXPECT_EQ(failure_code(pick("relative/report.pdf")), "IO");
  EXPECT_EQ(failure_code(pick(dir_ / "missing.pdf")), "IO");
  EXPECT_EQ(failure_code(pick("/")), "IO");
}

TEST_F(UploadCommands, HashIsTheSha256OfTheWholeFile) {
  test::write_text(dir_ / "abc.txt", "abc");
  // A digest written out in full is a check that does not rest on the SHA256 call used for the
  // expected value below.
  EXPECT_EQ(hash(pick_handle(dir_ / "abc.txt")).value,
            Json({{"sha256", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"}}));

  // Several reads, the last one short, must add up to the digest of the content taken whole.
  const std::string content = random_text(3 * kMiB + 5);
  test::write_text(dir_ / "random.txt", content);
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> expected{};
  SHA256(reinterpret_cast<const unsigned char*>(content.data()), content.size(), expected.data());
  EXPECT_EQ(hash(pick_handle(dir_ / "random.txt")).value, Json({{"sha256", hex_lower(expected)}}));
}

TEST_F(UploadCommands, HashReportsProgressAtTheStartEvery16MiBAndAtTheEnd) {
  const auto progress = [](std::vector<std::uint64_t> done, std::uint64_t total) {
    std::vector<Json> out;
    for (auto d : done) out.push_back({{"doneBytes", d}, {"totalBytes", total}});
    return out;
  };
  make_sparse(dir_ / "forty.pdf", 40 * kMiB);
  make_sparse(dir_ / "sixteen.pdf", 16 * kMiB);
  ASSERT_EQ(hash(pick_handle(dir_ / "forty.pdf"), 1).kind, CommandReply::Kind::Value);
  ASSERT_EQ(hash(pick_handle(dir_ / "sixteen.pdf"), 2).kind, CommandReply::Kind::Value);
  // 40 MiB gives steps at 16 and 32 and then the end at 40. In the 16 MiB file the step and the
  // end fall together, and that message must come only once.
  EXPECT_EQ(harness_.channel_messages(1), progress({0, 16 * kMiB, 32 * kMiB, 40 * kMiB}, 40 * kMiB));
  EXPECT_EQ(harness_.channel_messages(2), progress({0, 16 * kMiB}, 16 * kMiB));
}

TEST_F(UploadCommands, CancelAnswersWhileTheHashRunsAndEndsIt) {
  // Large enough that the hash is still busy when the cancel arrives, while the sparse file costs
  // no disk space.
  make_sparse(dir_ / "big.pdf", kGiB);
  const std::string handle = pick_handle(dir_ / "big.pdf");
  const std::size_t hashing = start_hash(handle, 1);
  ASSERT_TRUE(wait_for_first_message(1));

  const std::size_t cancelling = harness_.start("upload_cancel", {{"handle", handle}});
  // Waits for the cancel alone; waiting for the hash here would hide a cancel that is held up
  // behind it.
  ASSERT_TRUE(harness_.run_main_until([&] { return harness_.answers[cancelling].has_value(); }));
  EXPECT_FALSE(harness_.answers[hashing].has_value());  // the cancel did not wait for the hash
  EXPECT_TRUE(harness_.answers[cancelling]->value.is_null());
  EXPECT_EQ(failure_code(harness_.wait_for(hashing)), "CANCELLED");
  // A full run over 1 GiB sends 65 messages, one at the start and one for each of 64 steps of 16
  // MiB. Fewer than 64 shows that the hash stopped early.
  EXPECT_LT(harness_.channel_messages(1).size(), 64u);

  // The handle stays cancelled: a new hash sends its first message, then stops; a read stops at once.
  EXPECT_EQ(failure_code(hash(handle, 2)), "CANCELLED");
  EXPECT_EQ(harness_.channel_messages(2), (std::vector<Json>{{{"doneBytes", 0}, {"totalBytes", kGiB}}}));
  EXPECT_EQ(failure_code(read(handle, 0, 1)), "CANCELLED");
}

TEST_F(UploadCommands, AFileChangedReplacedOrShrunkSincePickingIsIo) {
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> change;
  };
  // Each change is made after the pick. The replacement also has ten bytes and the old
  // modification time, so size and time alone would not give it away.
  const Case cases[] = {
      {"touched",
       [](const fs::path& p) {
         set_modified(p, {modified_of(p).tv_sec + 5, 0});
       }},
      {"replaced keeping size and time",
       [&](const fs::path& p) {
         const auto time = modified_of(p);
         test::write_text(dir_ / "other", "0123456789");
         set_modified(dir_ / "other", time);
         fs::rename(dir_ / "other", p);
       }},
      {"shrunk keeping time",
       [](const fs::path& p) {
         const auto time = modified_of(p);
         fs::resize_file(p, 4);
         set_modified(p, time);
       }},
      {"gone", [](const fs::path& p) { fs::remove(p); }},
      {"a FIFO in its place",
       [](const fs::path& p) {
         // With a FIFO at the path, hash and read must fail at once and not wait for a writer.
         fs::remove(p);
         ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
       }},
      {"a folder in its place",
       [](const fs::path& p) {
         fs::remove(p);
         fs::create_directory(p);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir_ / (c.name + ".txt");
    test::write_text(path, "abcdefghij");
    const std::string handle = pick_handle(path);
    c.change(path);
    EXPECT_EQ(failure_code(hash(handle)), "IO");
    // The shrunk file still holds the four bytes asked for, but it is no longer the file that was
    // picked, so the read fails too.
    EXPECT_EQ(failure_code(read(handle, 0, 4)), "IO");
  }
}

TEST_F(UploadCommands, TheFifthSourceEvictsTheOldestAndStopsItsHash) {
  make_sparse(dir_ / "big.pdf", kGiB);
  const std::string oldest = pick_handle(dir_ / "big.pdf");
  const std::size_t hashing = start_hash(oldest, 1);
  ASSERT_TRUE(wait_for_first_message(1));

  std::vector<std::string> newer;
  // Four sources can be held, so the big file and the first three fit and the last pick pushes the
  // big file out.
  for (int i = 0; i < 4; ++i) {
    const fs::path path = dir_ / ("file" + std::to_string(i) + ".txt");
    test::write_text(path, "content " + std::to_string(i));
    newer.push_back(pick_handle(path));
  }
  // The hash that was running ends with CANCELLED, while a new one on the same handle gets
  // NOT_ALLOWED because the source is no longer known.
  EXPECT_EQ(failure_code(harness_.wait_for(hashing)), "CANCELLED");
  EXPECT_EQ(failure_code(hash(oldest)), "NOT_ALLOWED");
  for (const auto& handle : newer)
    EXPECT_EQ(read(handle, 0, 7).bytes, (Bytes{'c', 'o', 'n', 't', 'e', 'n', 't'}));
}

TEST_F(UploadCommands, HandlesOfTheWrongFormAreNotAllowed) {
  test::write_text(dir_ / "a.txt", "abc");
  const std::string valid = pick_handle(dir_ / "a.txt");
  std::string upper = valid;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper == valid) upper[0] = 'A';  // all digits: make one letter a capital anyway
  // Capitals, one character short, one too many, a letter that is not hex, nothing at all, and a
  // line break at the end. Here cancel and release refuse as well.
  const std::string malformed[] = {upper, valid.substr(1), valid + "0", std::string(32, 'g'),
                                   "",    valid + "\n"};
  for (const auto& handle : malformed) {
    SCOPED_TRACE(handle);
    EXPECT_EQ(failure_code(hash(handle)), "NOT_ALLOWED");
    EXPECT_EQ(failure_code(read(handle, 0, 1)), "NOT_ALLOWED");
    EXPECT_EQ(failure_code(harness_.call_and_wait("upload_cancel", {{"handle", handle}})), "NOT_ALLOWED");
    EXPECT_EQ(failure_code(harness_.call_and_wait("upload_release", {{"handle", handle}})), "NOT_ALLOWED");
  }
  // Well formed but unknown: hash and read need a source and refuse, while cancel and release have
  // nothing to do and answer null.
  const std::string unknown(32, '0');
  EXPECT_EQ(failure_code(hash(unknown)), "NOT_ALLOWED");
  EXPECT_EQ(failure_code(read(unknown, 0, 1)), "NOT_ALLOWED");
  EXPECT_TRUE(harness_.call_and_wait("upload_cancel", {{"handle", unknown}}).value.is_null());
  EXPECT_TRUE(harness_.call_and_wait("upload_release", {{"handle", unknown}}).value.is_null());
  EXPECT_EQ(read(valid, 0, 3).bytes, (Bytes{'a', 'b', 'c'}));  // the real source was left alone
}

TEST_F(UploadCommands, ReadAnswersRawBytesWithinTheRecordedSize) {
  const std::string content = random_text(9 * kMiB);
  test::write_text(dir_ / "data.txt", content);
  const std::string handle = pick_handle(dir_ / "data.txt");
  const std::uint64_t size = content.size();

  // The largest piece allowed, 8 MiB, starting at 1 MiB and so ending exactly at the end of the 9
  // MiB file.
  const CommandReply piece = read(handle, kMiB, 8 * kMiB);
  ASSERT_EQ(piece.kind, CommandReply::Kind::Binary);
  EXPECT_EQ(std::string(piece.bytes.begin(), piece.bytes.end()), content.substr(kMiB, 8 * kMiB));
  EXPECT_EQ(read(handle, size - 1, 1).bytes, Bytes{static_cast<std::uint8_t>(content.back())});

  struct Range {
    std::uint64_t offset;
    std::uint64_t length;
  };
  // 8 MiB + 1 would fit in the file, so only the limit on a piece refuses it. In the last range
  // offset plus length wraps round to 0, which must not pass as a range within the file.
  const Range refused[] = {{0, 0}, {0, 8 * kMiB + 1}, {size, 1}, {size - 1, 2}, {UINT64_MAX, 1}};
  for (const auto& r : refused) {
    EXPECT_EQ(failure_code(read(handle, r.offset, r.length)), "NOT_ALLOWED") << r.offset << "+" << r.length;
  }
  // The check is only that some failure code comes back, not which one.
  EXPECT_NE(failure_code(read(handle, 0, 1ull << 32)), "");  // beyond 32 bits: refused by argument reading
}

TEST_F(UploadCommands, ReleasedSourcesAreGone) {
  std::vector<std::string> handles;
  for (int i = 0; i < 3; ++i) {
    test::write_text(dir_ / (std::to_string(i) + ".txt"), "x");
    handles.push_back(pick_handle(dir_ / (std::to_string(i) + ".txt")));
  }
  EXPECT_TRUE(harness_.call_and_wait("upload_release", {{"handle", handles[0]}}).value.is_null());
  EXPECT_EQ(failure_code(read(handles[0], 0, 1)), "NOT_ALLOWED");
  // Releasing one source leaves the others readable.
  EXPECT_EQ(read(handles[1], 0, 1).kind, CommandReply::Kind::Binary);

  // Called on the shared state directly, not as a command. One of the three handles was released
  // before, which must not make the call fail.
  ASSERT_TRUE(release_all_upload_sources(harness_.state.uploads));
  for (const auto& handle : handles) EXPECT_EQ(failure_code(read(handle, 0, 1)), "NOT_ALLOWED");
}

}  // namespace
}  // namespace cva
