/*
 * Checks the functions that turn system text and paths into the facts the app_info command
 * reports, mostly through tables of input and result. The last test runs the command itself in a
 * CommandHarness with a made-up executable path.
 */
#include "desktop/app_info.h"

#include <gtest/gtest.h>

#include "os/system_facts.h"
#include "support/command_harness.h"

namespace cva {
namespace {

TEST(OsRelease, NamesTheSystemFromItsQuotedValues) {
  struct Case {
    std::string text;
    std::optional<std::string> name;
  };
  // PRETTY_NAME wins when it is there; otherwise NAME is joined with VERSION_ID, or stands alone.
  // ID is not enough for a name.
  const Case cases[] = {
      {"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"NAME=Fedora\nVERSION_ID=40\n", "Fedora 40"},
      {"NAME='Arch Linux'\n", "Arch Linux"},
      {"# comment\nPRETTY_NAME=\"say \\\"hi\\\" \\$x\"\n", "say \"hi\" $x"},
      {"ID=debian\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(os_release_name(c.text), c.name) << c.text;
}

TEST(AppFacts, SystemAndDeviceNamesFallBackAndStayWithinTheirLimits) {
  EXPECT_EQ(os_version_text(std::nullopt), "Linux");
  EXPECT_EQ(os_version_text(" \x01 "), "Linux");
  // Only the escape character is removed; the "[31m" after it is ordinary text and stays.
  EXPECT_EQ(os_version_text("Debian\x1b[31m 12"), "Debian[31m 12");
  EXPECT_EQ(os_version_text(std::string(200, 'x')).size(), 128u);

  EXPECT_EQ(device_name_text("  build-host \n", std::nullopt), "build-host");
  EXPECT_EQ(device_name_text(std::string(70, 'a'), std::nullopt), std::string(64, 'a'));
  // The 64th unit would be the first half of a surrogate pair: the name stops at 63.
  EXPECT_EQ(device_name_text(std::string(63, 'a') + "\U0001F600", std::nullopt), std::string(63, 'a'));
  // A readable name with nothing left after cleaning gives the fixed text, and the second argument
  // is not tried. Bytes that are not UTF-8 count as no name at all, so there the second argument
  // is used.
  EXPECT_EQ(device_name_text("\x01\x02 \t", "from-env"), "Linux PC");
  EXPECT_EQ(device_name_text("\xff\xfe", "from-env"), "from-env");
  EXPECT_EQ(device_name_text(std::nullopt, std::nullopt), "Linux PC");
}

TEST(AppFacts, ProgramFoldersMeanAnInstallationForTheMachine) {
  struct Case {
    std::optional<std::filesystem::path> executable;
    bool per_machine;
  };
  // Paths are resolved before they are compared: "/usr/local/../lib" is below "/usr", while
  // "/opt/../home/ada" is not below "/opt". Whole folder names have to match, so "/usrx" does not
  // count, and neither does "/usr" itself. An unknown path counts as installed for the machine.
  const Case cases[] = {
      {"/usr/bin/corvane-ai", true},
      {"/opt/CorvaneAI/corvane-ai", true},
      {"/snap/corvane-ai/12/corvane-ai", true},
      {"/usr/local/../lib/corvane-ai/corvane-ai", true},
      {"/usrx/corvane-ai", false},
      {"/usr", false},
      {"/home/ada/.local/share/CorvaneAI/app/corvane-ai", false},
      {"/opt/../home/ada/corvane-ai", false},
      {std::nullopt, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_installed_per_machine(c.executable), c.per_machine) << c.executable.value_or("(unknown)");
  }
}

TEST(AppFacts, TheCommandAnswersItsFourKeys) {
  test::CommandHarness harness;
  // Replaced before the call, so that the install kind does not depend on where the test program
  // lies.
  harness.ctx.executable_path = [] { return std::filesystem::path("/home/ada/app/corvane-ai"); };
  const CommandReply reply = harness.call_and_wait("app_info");
  ASSERT_EQ(test::failure_code(reply), "");
  EXPECT_EQ(reply.value["version"], CVA_VERSION);
  EXPECT_EQ(reply.value["installKind"], "per_user_nsis");
  // This value and the next come from the machine running the test, so they are only checked for
  // not being empty.
  EXPECT_FALSE(reply.value["osVersion"].get<std::string>().empty());
  EXPECT_FALSE(reply.value["deviceName"].get<std::string>().empty());
  EXPECT_EQ(reply.value.size(), 4u);
}

}  // namespace
}  // namespace cva
