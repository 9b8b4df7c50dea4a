#include <cstdio>

#include "environment_scrub.h"

int main() {
  if (auto scrubbed = cva::scrub_webview2_environment(); !scrubbed) {
    std::fprintf(stderr, "%s\n", scrubbed.error().c_str());
    return 101;
  }
  return 0;
}
