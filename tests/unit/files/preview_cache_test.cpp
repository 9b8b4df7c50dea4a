/*
 * Drives the preview cache commands through a command harness and checks both their replies and
 * the files they leave on disk. An entry is begun with its size and SHA-256, filled by appends
 * from offset 0 upwards, and finished; only then can it be read or saved. The tests leave that
 * order on purpose and compare the failure code that comes back. The fixture points HOME at a
 * temporary folder, so the cache folder, the saved copies and the fake dialogs belong to one test.
 * On success begin answers a handle as a string, while append, finish and release answer null.
 */
#include "files/preview_cache.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <sys/stat.h>

#include <limits>
#include <stdexcept>

#include "support/command_harness.h"
#include "support/fake_dialogs.h"

namespace cva {
namespace {

namespace fs = std::filesystem;
using test::failure_code;

constexpr std::uint64_t kMiB = 1 << 20;

// Gives the form that begin accepts: exactly 64 lower-case hex digits.
std::string sha256_hex(std::string_view bytes) {
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
  return hex_lower(digest);
}

// Random content makes a chunk written or read at the wrong place show up as a difference, which a
// repeated byte would hide.
std::string random_text(std::size_t size) {
  Bytes bytes(size);
  random_bytes(bytes);
  return {bytes.begin(), bytes.end()};
}

std::string text_of(const CommandReply& reply) {
  return {reply.bytes.begin(), reply.bytes.end()};
}

// A folder that cannot be opened gives an empty list instead of an exception, so an empty result
// alone does not prove that the folder exists. The order is the file system's: sort before
// comparing names.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename());
  return names;
}

class PreviewCache : public ::testing::Test {
 protected:
  PreviewCache() { harness_.ctx.dialogs = dialogs_; }

  CommandReply begin(std::uint64_t size, const std::string& sha256) {
    return harness_.call_and_wait("preview_cache_begin", {{"sizeBytes", size}, {"sha256", sha256}});
  }
  // The offset travels as header text, not as a number, which lets a test send forms such as "+5"
  // or "0x5".
  CommandReply append(const std::string& handle, const std::string& offset, std::string_view chunk) {
    return harness_.call_raw_and_wait(
        "preview_cache_append",
        RawBody{Bytes(chunk.begin(), chunk.end()), {{"x-handle", handle}, {"x-offset", offset}}});
  }
  CommandReply finish(const std::string& handle) {
    return harness_.call_and_wait("preview_cache_finish", {{"handle", handle}});
  }
  CommandReply read(const std::string& handle, std::uint64_t offset, std::uint64_t length) {
    return harness_.call_and_wait("preview_cache_read",
                                  {{"handle", handle}, {"offset", offset}, {"length", length}});
  }
  CommandReply release(const std::string& handle) {
    return harness_.call_and_wait("preview_cache_release", {{"handle", handle}});
  }
  // A save whose dialog, if it comes to one, answers `answer`.
  CommandReply save(const std::string& handle, const std::optional<fs::path>& answer) {
    dialogs_->answer_save(answer);
    return save_without_answer(handle, {"pdf"});
  }
  // For saves that must be refused before a dialog opens: no answer is prepared, and the extension
  // list is the caller's.
  CommandReply save_without_answer(const std::string& handle, Json extensions) {
    return harness_.call_and_wait("preview_cache_save", {{"handle", handle},
                                                         {"defaultName", "Offer"},
                                                         {"filterName", "PDF document"},
                                                         {"extensions", std::move(extensions)}});
  }

  // An entry for `content`, written in chunks of `chunk` bytes and, unless told not to, finished.
  std::string cached(const std::string& content, std::size_t chunk = kMiB, bool finished = true) {
    // Content of 3 MiB + 17 bytes in 1 MiB chunks is appended at 0, 1, 2 and 3 MiB; substr cuts
    // the last chunk to 17 bytes. If begin fails, the failure is recorded and an empty handle
    // returned, because a fatal gtest assertion cannot be used in a function that returns a value.
    const CommandReply begun = begin(content.size(), sha256_hex(content));
    if (!begun.value.is_string()) {
      ADD_FAILURE() << "begin gave " << begun.value.dump();
      return {};
    }
    const std::string handle = begun.value;
    for (std::size_t offset = 0; offset < content.size(); offset += chunk) {
      EXPECT_TRUE(append(handle, std::to_string(offset), content.substr(offset, chunk)).value.is_null());
    }
    if (finished) {
      EXPECT_TRUE(finish(handle).value.is_null());
    }
    return handle;
  }

  fs::path cache_folder() const { return home_ / ".local/share/CorvaneAI/cache"; }
  // Must match the name the command gives its file, or the checks that a file is gone would pass
  // without proving anything.
  fs::path file_of(const std::string& handle) const {
    return cache_folder() / ("preview-" + handle + ".bin");
  }

  // Has to stay above harness_: members are built in order of declaration, and the harness's
  // environment is made from this folder's path.
  test::TempDir home_;
  std::shared_ptr<test::FakeDialogs> dialogs_ = std::make_shared<test::FakeDialogs>();
  test::CommandHarness harness_{command_table(), test::fake_environment({{"HOME", home_.path().string()}})};
};

TEST_F(PreviewCache, BeginChecksSizeAndDigestBeforeMakingAPrivateFile) {
  const std::string digest = sha256_hex("x");
  // In order: no bytes, one byte over 1 GiB, 63 digits, 65 digits, a capital letter, and a letter
  // that is not hex.
  const std::pair<std::uint64_t, std::string> refused[] = {
      {0, digest},       {(1ull << 30) + 1, digest},  {1, digest.substr(1)},
      {1, digest + "0"}, {1, "A" + digest.substr(1)}, {1, "g" + digest.substr(1)},
  };
  for (const auto& [size, sha256] : refused) {
    EXPECT_EQ(failure_code(begin(size, sha256)), "NOT_ALLOWED") << size << " " << sha256;
  }
  // Not even the folder is there, so a refused begin leaves no trace on disk.
  EXPECT_FALSE(fs::exists(cache_folder()));

  // Exactly 1 GiB is still accepted; the limit is inclusive.
  const CommandReply begun = begin(1ull << 30, digest);
  ASSERT_TRUE(begun.value.is_string());
  const std::string handle = begun.value;
  EXPECT_TRUE(HandleId::parse(handle));
  struct stat st {};
  ASSERT_EQ(::stat(file_of(handle).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The declared size is not reserved in advance: the file starts empty and grows with the
  // appends.
  EXPECT_EQ(st.st_size, 0);
  ASSERT_EQ(::stat(cache_folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(PreviewCache, ChunksAreTakenOnlyInOrderAndWithinTheDeclaredSize) {
  const std::string content = "0123456789";
  const std::string entry = begin(content.size(), sha256_hex(content)).value;
  // Five of ten bytes are now written, so 5 is the one offset the next chunk may have.
  ASSERT_TRUE(append(entry, "0", "01234").value.is_null());

  struct Case {
    std::string offset;
    std::string chunk;
  };
  const Case refused[] = {
      {"0", "01234"},   // the same chunk again
      {"6", "6789"},    // a gap
      {"4", "456789"},  // overlapping
      {"5", "567890"},  // beyond the declared size
      {"5", ""},        // nothing
  };
  // These refusals must also leave the entry as it was: the append at 5 further down succeeds and
  // the digest still matches.
  for (const auto& c : refused) {
    EXPECT_EQ(failure_code(append(entry, c.offset, c.chunk)), "NOT_ALLOWED") << c.offset << " " << c.chunk;
  }
  // An offset is 1 to 16 ASCII digits and nothing else.
  for (const char* offset : {"", "-5", "+5", " 5", "5 ", "0x5", "00000000000000005"}) {
    EXPECT_EQ(failure_code(append(entry, offset, "56789")), "NOT_ALLOWED") << "'" << offset << "'";
  }
  // A well-formed but unknown handle, one in capitals, one a character short, and an empty one.
  for (const std::string& other :
       {std::string(32, '0'), std::string(32, 'A'), entry.substr(1), std::string()}) {
    EXPECT_EQ(failure_code(append(other, "5", "56789")), "NOT_ALLOWED") << other;
  }

  // Missing headers and a JSON body are the command's own refusal, not the shell's.
  const Bytes rest = {'5', '6', '7', '8', '9'};
  for (auto headers : {std::map<std::string, std::string, std::less<>>{{"x-offset", "5"}},
                       std::map<std::string, std::string, std::less<>>{{"x-handle", entry}}}) {
    EXPECT_EQ(failure_code(harness_.call_raw_and_wait("preview_cache_append", RawBody{rest, headers})),
              "NOT_ALLOWED");
  }
  EXPECT_EQ(failure_code(harness_.call_and_wait("preview_cache_append", {{"x-handle", entry}, {"x-offset", "5"}})),
            "NOT_ALLOWED");

  // Sixteen digits, the longest form taken: the leading zeros are ignored and the offset is 5. One
  // more zero was refused above.
  ASSERT_TRUE(append(entry, "0000000000000005", "56789").value.is_null());
  ASSERT_TRUE(finish(entry).value.is_null());
  EXPECT_EQ(text_of(read(entry, 0, 10)), content);
  // The offset is where the content ends, but the entry is finished and already holds its declared
  // ten bytes.
  EXPECT_EQ(failure_code(append(entry, "10", "x")), "NOT_ALLOWED");

  // Declaring 9 MiB leaves room for a chunk of 8 MiB + 1, so only the limit on a single chunk can
  // refuse it. The digest does not fit the content, which is no matter as this entry is never
  // finished.
  const std::string big = begin(9 * kMiB, sha256_hex("")).value;
  EXPECT_EQ(failure_code(append(big, "0", std::string(8 * kMiB + 1, 'b'))), "NOT_ALLOWED");
  // The refused chunk did not move the expected offset, so 0 is still right.
  EXPECT_TRUE(append(big, "0", std::string(8 * kMiB, 'b')).value.is_null());
}

TEST_F(PreviewCache, AFailedFinishLeavesNeitherTheEntryNorItsFile) {
  const std::string content = "preview bytes";
  struct Case {
    std::string name;
    std::string declared_sha256;
    std::string written;
  };
  // The first case has the right length and the wrong digest; the second has the right digest but
  // only 12 of the 13 declared bytes.
  const Case cases[] = {
      {"wrong digest", sha256_hex("other bytes!!"), content},
      {"one byte missing", sha256_hex(content), content.substr(0, content.size() - 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string handle = begin(content.size(), c.declared_sha256).value;
    ASSERT_TRUE(append(handle, "0", c.written).value.is_null());
    EXPECT_EQ(failure_code(finish(handle)), "NOT_ALLOWED");
    EXPECT_FALSE(fs::exists(file_of(handle)));
    EXPECT_EQ(failure_code(read(handle, 0, 1)), "NOT_ALLOWED");
    // In the second case this "s" at offset 12 is the very byte that was missing. It is refused
    // all the same, because the failed finish removed the entry and it cannot be completed later.
    EXPECT_EQ(failure_code(append(handle, std::to_string(c.written.size()), "s")), "NOT_ALLOWED");
    EXPECT_EQ(failure_code(finish(handle)), "NOT_ALLOWED");
  }

  // Finishing twice is a fault of the caller too: the entry goes.
  const std::string handle = cached(content);
  EXPECT_EQ(failure_code(finish(handle)), "NOT_ALLOWED");
  EXPECT_FALSE(fs::exists(file_of(handle)));
  EXPECT_EQ(failure_code(read(handle, 0, 1)), "NOT_ALLOWED");
}

TEST_F(PreviewCache, ReadsAnswerTheWrittenBytesWithinTheEntryOnly) {
  const std::string content = random_text(3 * kMiB + 17);
  const std::string handle = cached(content, kMiB, false);
  // Every byte is written, but the digest has not been checked yet, so nothing is handed out
  // before finish.
  EXPECT_EQ(failure_code(read(handle, 0, 1)), "NOT_ALLOWED");
  ASSERT_TRUE(finish(handle).value.is_null());

  const std::uint64_t size = content.size();
  // The last range starts on the final byte of the first 1 MiB chunk and ends on the first byte of
  // the fourth, so it crosses every chunk boundary.
  const std::pair<std::uint64_t, std::uint64_t> within[] = {
      {0, 1}, {0, size}, {size - 1, 1}, {12345, kMiB}, {kMiB - 1, 2 * kMiB + 2}};
  for (const auto& [offset, length] : within) {
    const CommandReply reply = read(handle, offset, length);
    ASSERT_EQ(reply.kind, CommandReply::Kind::Binary) << offset << "+" << length;
    EXPECT_EQ(text_of(reply), content.substr(offset, length)) << offset << "+" << length;
  }
  // The last pair overflows: the largest 64-bit offset plus 2 wraps round to 1, which a plain
  // check of offset + length against the size would accept.
  const std::pair<std::uint64_t, std::uint64_t> beyond[] = {
      {size, 1}, {size - 1, 2}, {0, 0}, {0, size + 1}, {std::numeric_limits<std::uint64_t>::max(), 2}};
  for (const auto& [offset, length] : beyond) {
    EXPECT_EQ(failure_code(read(handle, offset, length)), "NOT_ALLOWED") << offset << "+" << length;
  }
  // One byte over 8 MiB, so that a read of 8 MiB + 1 lies within the entry and only the limit on
  // one read can refuse it.
  const std::string large = cached(random_text(8 * kMiB + 1), 8 * kMiB);
  EXPECT_EQ(read(large, 0, 8 * kMiB).bytes.size(), 8 * kMiB);
  EXPECT_EQ(failure_code(read(large, 0, 8 * kMiB + 1)), "NOT_ALLOWED");

  // The cached file changed behind the host's back.
  fs::resize_file(file_of(handle), size - 1);
  // Byte 0 is still on disk, yet the read fails because the file is one byte short. The code is IO
  // rather than NOT_ALLOWED, since the request itself is in range.
  EXPECT_EQ(failure_code(read(handle, 0, 1)), "IO");
}

TEST_F(PreviewCache, TheThirdEntryEvictsTheOldestWhileAReadOfTheNewestGoesOn) {
  const std::string oldest = cached("the oldest");
  const std::string newest_content = random_text(8 * kMiB);
  const std::string newest = cached(newest_content, 8 * kMiB);

  // Both commands are started before either is waited for, so the begin that needs room may run
  // while the read is under way. It has to evict the other entry, and the read must still give its
  // full 8 MiB.
  const std::size_t reading =
      harness_.start("preview_cache_read", {{"handle", newest}, {"offset", 0}, {"length", 8 * kMiB}});
  const std::size_t beginning =
      harness_.start("preview_cache_begin", {{"sizeBytes", 3}, {"sha256", sha256_hex("new")}});
  const CommandReply read_reply = harness_.wait_for(reading);
  const CommandReply third = harness_.wait_for(beginning);
  // Compared inside EXPECT_TRUE so that a failure does not print two strings of 8 MiB.
  EXPECT_TRUE(text_of(read_reply) == newest_content);
  ASSERT_TRUE(third.value.is_string());

  EXPECT_FALSE(fs::exists(file_of(oldest)));
  EXPECT_EQ(failure_code(read(oldest, 0, 1)), "NOT_ALLOWED");
  EXPECT_EQ(failure_code(append(oldest, "0", "x")), "NOT_ALLOWED");
  EXPECT_EQ(failure_code(finish(oldest)), "NOT_ALLOWED");
  EXPECT_EQ(failure_code(save_without_answer(oldest, {"pdf"})), "NOT_ALLOWED");
  // Release is the exception: an evicted handle counts as already released, so a caller can clean
  // up without knowing about the eviction.
  EXPECT_TRUE(release(oldest).value.is_null());

  EXPECT_TRUE(fs::exists(file_of(newest)));
  EXPECT_EQ(read(newest, 0, 8 * kMiB).bytes.size(), 8 * kMiB);
  ASSERT_TRUE(append(third.value, "0", "new").value.is_null());
  EXPECT_TRUE(finish(third.value).value.is_null());

  // With "new" and "fourth" held, the entry that was the newest is now the oldest and goes. Two
  // files are left, the most the cache keeps.
  cached("fourth");
  EXPECT_FALSE(fs::exists(file_of(newest)));
  EXPECT_EQ(names_in(cache_folder()).size(), 2u);
}

TEST_F(PreviewCache, SaveCopiesAFinishedEntryWhereTheUserChooses) {
  const std::string content = random_text(2 * kMiB + 5);
  const std::string handle = cached(content, kMiB, false);
  EXPECT_EQ(failure_code(save_without_answer(handle, {"pdf"})), "NOT_ALLOWED");
  ASSERT_TRUE(finish(handle).value.is_null());
  EXPECT_EQ(failure_code(save_without_answer(handle, {"exe"})), "NOT_ALLOWED");
  // Both refusals, for the unfinished entry and for the extension, came before a dialog was shown.
  EXPECT_TRUE(dialogs_->save_calls().empty());

  // A file that is there is replaced only after one "Yes", and keeps its permission bits.
  const fs::path target = home_ / "Offer.pdf";
  test::write_text(target, "an older file");
  fs::permissions(target, fs::perms(0664));
  // Declining the replacement answers null, the same as a cancelled dialog, and leaves the old
  // file untouched.
  dialogs_->answer_replace(false);
  EXPECT_TRUE(save(handle, target).value.is_null());
  EXPECT_EQ(test::read_text(target), "an older file");
  dialogs_->answer_replace(true);
  const CommandReply saved = save(handle, target);
  ASSERT_EQ(saved.value, target.string());
  EXPECT_TRUE(test::read_text(target) == content);
  // One question for each of the two saves, the declined one included.
  EXPECT_EQ(dialogs_->replace_questions(), (std::vector<fs::path>{target, target}));
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0664));

  // A new copy gets the user's default bits, not the cache file's private ones.
  const mode_t previous_umask = ::umask(027);
  const fs::path fresh = home_ / "fresh.pdf";
  ASSERT_EQ(save(handle, fresh).value, fresh.string());
  ::umask(previous_umask);
  EXPECT_EQ(fs::status(fresh).permissions(), fs::perms(0640));
  // Still two: nothing was at the new path, so there was nothing to ask.
  EXPECT_EQ(dialogs_->replace_questions().size(), 2u);
  // Removed so that the listing of the home folder at the end shows only what is expected there.
  fs::remove(fresh);
  EXPECT_TRUE(fs::exists(file_of(handle)));
  {
    // The saved path must be recorded in the shared file state. The inner block gives the lock
    // back before the next command is run.
    auto files = lock_state(harness_.state.files);
    ASSERT_TRUE(files);
    EXPECT_EQ((*files)->saved.count(target.string()), 1u);
  }

  EXPECT_TRUE(save(handle, std::nullopt).value.is_null());
  // A target the rename cannot replace: the copy fails and its temporary file goes with it.
  const fs::path occupied = home_ / "occupied.pdf";
  // A regular file cannot be renamed over a directory, so the copy is written first and fails at
  // its last step.
  fs::create_directories(occupied / "inside");
  dialogs_->answer_replace(true);
  EXPECT_EQ(failure_code(save(handle, occupied)), "IO");
  std::vector<std::string> names = names_in(home_.path());
  std::sort(names.begin(), names.end());
  // A temporary file left behind would appear here as one more name. Sorting is by byte value, so
  // capitals come before small letters.
  EXPECT_EQ(names, (std::vector<std::string>{".local", "Documents", "Offer.pdf", "occupied.pdf"}));
}

TEST_F(PreviewCache, ReleaseDeletesTheFileAndAnUnknownHandleIsNoError) {
  const std::string handle = cached("to release");
  ASSERT_TRUE(release(handle).value.is_null());
  EXPECT_FALSE(fs::exists(file_of(handle)));
  EXPECT_EQ(failure_code(read(handle, 0, 1)), "NOT_ALLOWED");
  // A second release finds nothing and is no error, but a handle of 31 characters is refused for
  // its form.
  EXPECT_TRUE(release(handle).value.is_null());
  EXPECT_EQ(failure_code(release(std::string(31, 'a'))), "NOT_ALLOWED");
}

TEST_F(PreviewCache, AFileMadeBeforeTheListCouldBeLockedIsRemoved) {
  try {
    // The exception unwinds through the held lock, and after that the list can no longer be
    // locked. The begin below therefore fails with INTERNAL.
    auto state = lock_state(harness_.state.previews);
    throw std::runtime_error("fault while the list is held");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(failure_code(begin(4, sha256_hex("lost"))), "INTERNAL");
  // The folder exists, so begin had reached the disk before it failed; the empty listing then
  // shows that its file was taken away again.
  EXPECT_TRUE(fs::is_directory(cache_folder()));
  EXPECT_TRUE(names_in(cache_folder()).empty());
}

}  // namespace
}  // namespace cva
