/*
 * Performs one HTTPS GET with libcurl and returns its status and body. https_get configures an
 * easy handle and gives libcurl the address of a local AnswerReader, whose callbacks collect the
 * body and stop the transfer by returning 0. Such a stop makes curl_easy_perform report an error,
 * so the outcome is decided from the reader's flag and the HTTP status together with the curl
 * code.
 */
#include "os/https_get.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "os/curl_support.h"

namespace cva {
namespace {

constexpr char kUserAgent[] = "CorvaneAI/" CVA_VERSION;

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// curl_slist_append returns null on failure and leaves the old list intact, still owned by `list`.
// On success it returns the head, which for a non-empty list is the same pointer as before;
// ownership is therefore released before the reset, which would otherwise free the list just
// grown.
bool append(Slist& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (!grown) return false;
  (void)list.release();
  list.reset(grown);
  return true;
}

struct AnswerReader {
  CURL* handle = nullptr;
  std::size_t max_bytes = 0;
  Bytes body;
  bool refused = false;

  // An empty line ends a head: a redirect or an oversized declared length stops before any body is read.
  static std::size_t on_header(char* data, std::size_t, std::size_t size, void* user) {
    auto& reader = *static_cast<AnswerReader*>(user);
    // libcurl passes one header line per call; only "\r\n" or a lone "\n" goes on to the checks
    // below.
    if (size > 2 || (size == 2 && data[0] != '\r')) return size;
    long status = 0;
    curl_easy_getinfo(reader.handle, CURLINFO_RESPONSE_CODE, &status);
    // An interim answer such as 100 is followed by another head, which gets its own check.
    if (status >= 100 && status < 200) return size;
    // Stays negative when the server declares no length; on_body then enforces the limit by
    // counting.
    curl_off_t declared = -1;
    curl_easy_getinfo(reader.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
    if (declared > static_cast<curl_off_t>(reader.max_bytes)) reader.refused = true;
    return (status >= 300 && status < 400) || reader.refused ? 0 : size;
  }

  static std::size_t on_body(char* data, std::size_t, std::size_t size, void* user) {
    auto& reader = *static_cast<AnswerReader*>(user);
    // Checked before anything is stored: with a limit of 1000 and 900 bytes held, a block of 200
    // is refused whole.
    if (reader.body.size() + size > reader.max_bytes) {
      reader.refused = true;
      return 0;
    }
    reader.body.insert(reader.body.end(), data, data + size);
    return size;
  }
};

}  // namespace

Result<HttpsAnswer> https_get(const HttpsGet& request, const HttpReach& options) {
  if (!curl_library_ready()) return AppError::internal();
  std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle) return AppError::internal();
  Slist headers;
  Slist connect_to;
  if (!append(headers, "Accept: " + request.accept)) return AppError::internal();
  for (const auto& mapping : options.connect_to) {
    if (!append(connect_to, mapping)) return AppError::internal();
  }
  AnswerReader reader;
  reader.handle = handle.get();
  reader.max_bytes = request.max_bytes;

  // The first failure sticks and later options are skipped, so the single test after the last
  // option covers them all.
  CURLcode set = CURLE_OK;
  const auto option = [&](CURLoption name, auto value) {
    if (set == CURLE_OK) set = curl_easy_setopt(handle.get(), name, value);
  };
  option(CURLOPT_URL, request.url.c_str());
  option(CURLOPT_PROTOCOLS_STR, "https");
  option(CURLOPT_FOLLOWLOCATION, 0L);
  option(CURLOPT_NOSIGNAL, 1L);
  // libcurl reads 0 as "use the default" here and as "no limit" for the whole transfer, so both
  // values are raised to at least 1 ms.
  option(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max<long>(request.connect_timeout.count(), 1)));
  option(CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long>(request.timeout.count(), 1)));
  option(CURLOPT_USERAGENT, kUserAgent);
  option(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  option(CURLOPT_SSL_CTX_FUNCTION, &curl_ssl_without_key_log);
  // No proxy is set here, so the system's proxy settings apply; a proxy's answer to CONNECT is not the
  // server's.
  option(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // libcurl keeps only the pointer to a list, so `headers` and `connect_to` have to live until the
  // transfer is over.
  option(CURLOPT_HTTPHEADER, headers.get());
  option(CURLOPT_HEADERFUNCTION, &AnswerReader::on_header);
  option(CURLOPT_HEADERDATA, static_cast<void*>(&reader));
  option(CURLOPT_WRITEFUNCTION, &AnswerReader::on_body);
  option(CURLOPT_WRITEDATA, static_cast<void*>(&reader));
  if (!options.ca_file.empty()) option(CURLOPT_CAINFO, options.ca_file.c_str());
  if (connect_to) option(CURLOPT_CONNECT_TO, connect_to.get());
  if (set != CURLE_OK) return AppError::internal();

  const CURLcode done = curl_easy_perform(handle.get());
  long status = 0;
  curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
  if (reader.refused) return AppError::internal();
  // A redirect is stopped at its head on purpose: its status is the answer.
  if (done != CURLE_OK && !(status >= 300 && status < 400)) return AppError::internal();
  return HttpsAnswer{.status = status, .body = std::move(reader.body)};
}

}  // namespace cva
