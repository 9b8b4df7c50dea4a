#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app_error.h"
#include "core/secret.h"
#include "core/util.h"
#include "os/http_reach.h"
#include "core/wiped_json.h"

namespace cva {

// Answers are collected in memory up to this size; longer ones are refused rather than cut short.
inline constexpr std::size_t kMaxProvisionResponseBytes = 8 * 1024 * 1024;
inline constexpr std::chrono::seconds kDefaultProvisionTimeout{30};
// The Supabase cloud's domain for project addresses.
inline constexpr std::string_view kHostedProjectDomain = "supabase.co";

// A cloud project's reference: 1 to 63 characters of [a-z0-9].
bool is_project_ref(std::string_view ref);

// "https://" + host, and ":" + port unless it is 443, as the backend address normaliser writes it; nothing
// when the text is not an https URL with a host and without user information.
std::optional<std::string> origin_of_https_url(std::string_view url);

// The origins a provisioning run may address: the Management API, the OAuth broker, the cloud project of a
// valid reference and a self-hosted server, each once.
std::vector<std::string> allowed_hosts(std::string_view management_api_base_url,
                                       std::string_view broker_base_url,
                                       std::optional<std::string_view> project_ref,
                                       std::optional<std::string_view> server_url);

// `base` without its trailing "/" characters, then `path` as it stands.
std::string join_url(std::string_view base, std::string_view path);

// The address that is sent for `url`: its allowed origin and its path and query (never a fragment).
// "NOT_ALLOWED" for a URL that is unparsable, carries user information, is not https, has an origin off the
// list or a path with bytes outside visible ASCII or a backslash.
Result<std::string> check_request_url(const std::vector<std::string>& allowed, std::string_view url);

// Reach for tests: a local responder is trusted and found only through these. Release code passes none, and
// the client never reads them from the environment or from files of its own choosing.
struct JsonRequest;
struct JsonResponse;

// The one client of a provisioning command run: its allowed origins and a connection pool. Requests go one at
// a time; it is never shared between runs.
class ProvisionHttp {
 public:
  ProvisionHttp(ProvisionHttp&&) noexcept;
  ProvisionHttp& operator=(ProvisionHttp&&) noexcept;
  ~ProvisionHttp();

  const std::vector<std::string>& allowed_origins() const;

  struct Impl;

 private:
  friend Result<ProvisionHttp> build_http_client(std::vector<std::string> allowed,
                                                 HttpReach options);
  friend Result<JsonResponse> send_json_request(ProvisionHttp& http, const JsonRequest& request);
  explicit ProvisionHttp(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// "INTERNAL" when the HTTP library cannot be set up.
Result<ProvisionHttp> build_http_client(std::vector<std::string> allowed, HttpReach options = {});

enum class HttpMethod : std::uint8_t { get, post, patch };

// One part of a multipart/form-data body; its length is always known, so the body's length is sent.
struct MultipartPart {
  std::string name;
  std::optional<std::string> file_name;
  std::optional<std::string> content_type;
  Bytes data;
};

struct JsonRequest {
  HttpMethod method = HttpMethod::get;
  std::string url;
  // For the whole exchange: connecting, sending, waiting and reading.
  std::chrono::milliseconds timeout = kDefaultProvisionTimeout;
  std::vector<std::pair<std::string, SecretString>> headers;
  std::optional<SecretString> bearer_token;
  // Written compactly, object members in ascending byte order of their names.
  std::optional<WipedJson> body;
  // Sent in place of a JSON body when not empty, with the boundary the HTTP library chooses.
  std::vector<MultipartPart> multipart;
};

struct JsonResponse {
  std::uint16_t status = 0;
  SecretString text;              // the body as UTF-8, U+FFFD for each byte of an invalid sequence
  std::optional<WipedJson> json;  // only for a JSON content type and a body that parses
  std::optional<std::string> www_authenticate;  // only when visible ASCII and tabs
};

// Sends one request to an allowed origin and reads its answer. "NOT_ALLOWED" before anything is sent for a
// refused URL; "INTERNAL" for a header name or value (the bearer token included) that cannot be sent as it
// stands, a body that cannot be written or an answer over kMaxProvisionResponseBytes (declared or counted);
// "SUPABASE_REFUSED" for a 3xx answer, whose body is not read and which is never followed;
// "SUPABASE_UNREACHABLE" for a failure to connect, a TLS failure, a time-out or a broken answer.
Result<JsonResponse> send_json_request(ProvisionHttp& http, const JsonRequest& request);

}  // namespace cva
