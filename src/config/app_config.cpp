/*
 * Decides which addresses the view may show and supplies the updater's fixed settings.
 */
#include "config/app_config.h"

#include <string>

namespace cva {

bool is_page_address(std::string_view uri) {
  const std::string page_root = std::string(kPageOrigin) + "/";
  return uri.starts_with(page_root) || uri.starts_with("blob:" + page_root) || uri == "about:blank" ||
         uri == "about:srcdoc";
}

UpdaterSettings updater_settings() {
  return {
      .endpoints = {"https://www.halvreth.example/corvane-ai/updates/latest.json"},
      .pubkey =
          "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgN0M4RkVDRjQzRDMyOEFGMApSV1R3aWpJOTlPeVBmR1ZGZU"
          "J3"
          "TVVjUUF5S3RleDdHQkxwS3BucFdEbXZqWEl6c3JNbTY5SUsxVwo=",
      .windows_install_mode = "passive",
  };
}

}  // namespace cva
