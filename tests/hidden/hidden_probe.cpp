// Carries every hidden getter exactly as the host does, with nothing of the tests, so that a scan of this
// executable sees what the application ships. Exits 0 when every value reveals with its length.
#include <cstdio>

#include "os/environment.h"
#include "protect/hidden.h"

int main() {
  using namespace cva;
  struct Reveal {
    const char* getter;
    std::size_t length;
    std::size_t expected;
  };
  auto record_path = connection_record_path(process_environment());
  const Reveal reveals[] = {
      {"connection_record_path", record_path ? record_path->filename().string().size() : 0, 14},
      {"connection_record_entropy", connection_record_entropy().size(), 22},
      {"device_key_file_name", device_key_file_name().size(), 10},
      {"device_key_entropy", device_key_entropy().size(), 12},
      {"session_store_file_name", session_store_file_name().size(), 11},
      {"session_store_entropy", session_store_entropy().size(), 13},
      {"provision_state_file_name", provision_state_file_name().size(), 15},
      {"provision_state_entropy", provision_state_entropy().size(), 17},
      {"oauth_broker_base_url", oauth_broker_base_url().size(), 61},
      {"oauth_redirect_uri", oauth_redirect_uri("").size(), 27},
      {"oauth_broker_token_path", oauth_broker_token_path().size(), 24},
      {"oauth_broker_revoke_path", oauth_broker_revoke_path().size(), 25},
      {"oauth_client_id", oauth_client_id().size(), 36},
      {"management_api_base_url", management_api_base_url().size(), 24},
      {"oauth_authorize_address", oauth_authorize_address().size(), 43},
  };
  int failures = 0;
  for (const auto& r : reveals) {
    if (r.length == r.expected) continue;
    std::fprintf(stderr, "%s revealed %zu bytes, expected %zu\n", r.getter, r.length, r.expected);
    ++failures;
  }
  return failures == 0 ? 0 : 1;
}
