#pragma once

#if CVA_TEST_BUILD

#include <optional>
#include <string>
#include <vector>

#include "commands/commands.h"

namespace cva {

// Test builds only: start options that let the end-to-end suite run provisioning against a local stand-in of
// the platform. The host's provisioning clients trust the CA file and reach the platform's hosts through the
// connect-to mapping (curl's "HOST:PORT:CONNECT-HOST:CONNECT-PORT"), and every address the host would hand to
// the browser is appended, one a line, to the named file, where the test's own browser picks it up.
inline constexpr char kTestHttpCaFlag[] = "--test-http-ca=";
inline constexpr char kTestHttpConnectToFlag[] = "--test-http-connect-to=";
inline constexpr char kTestOpenedUriFileFlag[] = "--test-opened-uri-file=";

// Applies the options found in `args` to `ctx`; the reason when one is empty, repeated or half given.
std::optional<std::string> apply_test_start_options(CommandContext& ctx,
                                                    const std::vector<std::string>& args);

}  // namespace cva

#endif
