/*
 * Asks the desktop's file manager to show a file, then inspects the call that a test service on a
 * private session bus received.
 */
#include "os/file_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/file_manager_service.h"

namespace cva {
namespace {

TEST(DesktopFileManager, AsksTheSessionBusFileManagerToSelectTheFile) {
  if (!test::can_run_private_bus()) GTEST_SKIP() << "no dbus-daemon to run a private session bus";
  test::FileManagerService service;
  EXPECT_TRUE(desktop_file_manager()->show_item("/home/user/Documents/Q3 report \u00fc#1.docx"));
  const auto calls = service.calls();
  ASSERT_EQ(calls.size(), 1u);
  // An unescaped # would start a URI fragment and cut the file name short.
  EXPECT_EQ(calls[0].uris,
            std::vector<std::string>{"file:///home/user/Documents/Q3%20report%20%C3%BC%231.docx"});
  EXPECT_EQ(calls[0].startup_id, "");
}

}  // namespace
}  // namespace cva
