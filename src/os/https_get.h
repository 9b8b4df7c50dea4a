#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app_error.h"
#include "core/util.h"
#include "os/http_reach.h"

namespace cva {

// Reach for tests: a local server is trusted and found only through these. Release code passes none, and the
// client never reads them from the environment or from files of its own choosing.
struct HttpsGet {
  std::string url;
  std::string accept;
  std::size_t max_bytes = 0;  // a longer answer, declared or counted, is refused rather than cut short
  std::chrono::milliseconds connect_timeout = std::chrono::seconds(15);
  // For the whole exchange, so a server that trickles cannot hold the call for ever.
  std::chrono::milliseconds timeout = std::chrono::seconds(60);
};

struct HttpsAnswer {
  long status = 0;
  Bytes body;
};

// One GET over https only, never following a redirect (a 3xx answer is returned with no body read), through
// the system's proxy settings. "INTERNAL" for a failure to connect, a TLS failure, a time-out, a broken or
// oversized answer.
Result<HttpsAnswer> https_get(const HttpsGet& request, const HttpReach& options = {});

}  // namespace cva
