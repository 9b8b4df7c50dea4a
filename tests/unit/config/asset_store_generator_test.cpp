/*
 * Runs the asset store generator as a separate process and judges it by its exit status and the
 * two files it writes. The tests cover repeatable output and refusal of bad input, where no output
 * may be left behind. Paths to the program and the fixture folder come from macros set by the
 * build.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

// posix_spawn takes the child's environment as an argument; passing this one gives the generator
// the same variables as the test.
extern char** environ;

namespace cva {
namespace {

// The generator's exit status for these arguments.
int run_generator(std::vector<std::string> args) {
  // argv needs pointers to writable characters, so the program path is copied and args is taken by
  // value; both live until the spawn call is over.
  std::string program = CVA_ASSET_STORE_GENERATOR;
  std::vector<char*> argv{program.data()};
  for (std::string& arg : args) argv.push_back(arg.data());
  // The argument array has to end with a null pointer, which is how the child's argument count is
  // found.
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  // A child ended by a signal has no exit status; -1 keeps it apart from real statuses, which run
  // from 0 to 255.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int generate(const std::filesystem::path& input, const test::TempDir& out) {
  return run_generator({"--input", input.string(), "--function", "fixture_assets", "--source",
                        (out / "store.cpp").string(), "--streams", (out / "store.bin").string()});
}

TEST(AssetStoreGenerator, SameInputGivesTheSameBytes) {
  test::TempDir out;
  ASSERT_EQ(generate(CVA_FIXTURE_ASSETS_DIR, out), 0);
  const std::string source = test::read_text(out / "store.cpp");
  const std::string streams = test::read_text(out / "store.bin");
  // The second run writes to the same two paths, so the first results are kept in memory before it
  // starts.
  ASSERT_EQ(generate(CVA_FIXTURE_ASSETS_DIR, out), 0);
  EXPECT_EQ(test::read_text(out / "store.cpp"), source);
  EXPECT_EQ(test::read_text(out / "store.bin"), streams);
  // The build's own fixture store came from the same input.
  EXPECT_EQ(test::read_text(CVA_FIXTURE_STREAMS), streams);
}

TEST(AssetStoreGenerator, RefusesAFolderWithoutIndexHtml) {
  test::TempDir page;
  test::write_text(page / "main.js", "export {};\n");
  test::TempDir out;
  EXPECT_NE(generate(page.path(), out), 0);
  EXPECT_FALSE(std::filesystem::exists(out / "store.cpp"));
  EXPECT_FALSE(std::filesystem::exists(out / "store.bin"));
}

TEST(AssetStoreGenerator, RefusesIncompleteArguments) {
  test::TempDir out;
  // The first call lacks the two output paths; the second has them all, but its function name
  // contains spaces and cannot be a C++ identifier.
  EXPECT_NE(run_generator({"--input", CVA_FIXTURE_ASSETS_DIR, "--function", "fixture_assets"}), 0);
  EXPECT_NE(run_generator({"--input", CVA_FIXTURE_ASSETS_DIR, "--function", "not a name", "--source",
                           (out / "store.cpp").string(), "--streams", (out / "store.bin").string()}),
            0);
  EXPECT_FALSE(std::filesystem::exists(out / "store.cpp"));
}

}  // namespace
}  // namespace cva
