#include "provision/provision_http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "connection/backend_url.h"
#include "core/unicode_text.h"
#include "os/curl_support.h"

namespace cva {
namespace {

constexpr char kUserAgent[] = "CorvaneAI/" CVA_VERSION;
constexpr std::size_t kMaxProjectRefLength = 63;

// The text up to the end of the authority, as the URL standard ends it for https, and the rest.
std::pair<std::string_view, std::string_view> split_after_authority(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos) return {url, {}};
  std::size_t start = colon + 1;
  while (start < url.size() && (url[start] == '/' || url[start] == '\\')) ++start;
  const std::size_t end = std::min(url.find_first_of("/\\?#", start), url.size());
  return {url.substr(0, end), url.substr(end)};
}

bool is_visible_ascii_or_tab(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}

bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_header_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), is_token_char);
}

// Control bytes could end the header and start another one of the caller's choosing.
bool is_header_value(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t') || u == 0x7F;
  });
}

char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

std::string_view trim_ascii_white_space(std::string_view text) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

bool is_json_content_type(std::string_view value) {
  if (!is_visible_ascii_or_tab(value)) return false;
  std::string type(trim_ascii_white_space(value.substr(0, value.find(';'))));
  std::transform(type.begin(), type.end(), type.begin(), ascii_lower);
  const std::string_view t = type;
  return t == "application/json" || (t.starts_with("application/") && t.ends_with("+json"));
}

SecretString lossy_utf8(const SecretBytes& bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  SecretString out;
  std::size_t offset = 0;
  while (offset < text.size()) {
    const std::size_t start = offset;
    if (next_code_point(text, offset)) {
      out.append(text.substr(start, offset - start));
    } else {
      out.append("\xEF\xBF\xBD");
      ++offset;
    }
  }
  return out;
}

// A header list whose texts (the bearer token among them) are wiped before they are freed.
class HeaderList {
 public:
  HeaderList() = default;
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;
  ~HeaderList() {
    for (curl_slist* item = list_; item; item = item->next) secure_zero(item->data, std::strlen(item->data));
    curl_slist_free_all(list_);
  }

  // "Name: value"; an empty value needs "Name;", since "Name:" would remove the header.
  bool add(std::string_view name, std::string_view value) {
    SecretString line(name);
    line.append(value.empty() ? ";" : ": ");
    line.append(value);
    line.append(std::string_view("\0", 1));
    curl_slist* grown = curl_slist_append(list_, line.view().data());
    if (!grown) return false;
    list_ = grown;
    return true;
  }
  // Keeps the HTTP library from sending a header of its own under this name.
  bool remove(std::string_view name) {
    std::string line(name);
    line += ':';
    curl_slist* grown = curl_slist_append(list_, line.c_str());
    if (!grown) return false;
    list_ = grown;
    return true;
  }
  curl_slist* get() const { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

// What the callbacks learn while an answer arrives.
struct AnswerReader {
  CURL* handle = nullptr;
  SecretBytes body;
  std::optional<std::string> content_type;
  std::optional<std::string> www_authenticate;
  bool redirected = false;
  bool too_large = false;

  static std::size_t on_header(char* data, std::size_t, std::size_t size, void* user) {
    auto& reader = *static_cast<AnswerReader*>(user);
    const std::string_view line(data, size);
    if (line.starts_with("HTTP/")) {  // a new answer (after an interim one): forget the old headers
      reader.content_type.reset();
      reader.www_authenticate.reset();
      return size;
    }
    if (trim_ascii_white_space(line).empty()) return reader.at_end_of_head() ? size : 0;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return size;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = trim_ascii_white_space(line.substr(colon + 1));
    if (equals_ignoring_ascii_case(name, "Content-Type") && !reader.content_type) {
      reader.content_type = std::string(value);
    } else if (equals_ignoring_ascii_case(name, "WWW-Authenticate") && !reader.www_authenticate) {
      reader.www_authenticate = std::string(value);
    }
    return size;
  }

  // False stops the exchange before any of the body is read.
  bool at_end_of_head() {
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 100 && status < 200) return true;
    if (status >= 300 && status < 400) {
      redirected = true;
      return false;
    }
    curl_off_t declared = -1;
    curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
    if (declared > static_cast<curl_off_t>(kMaxProvisionResponseBytes)) {
      too_large = true;
      return false;
    }
    return true;
  }

  static std::size_t on_body(char* data, std::size_t, std::size_t size, void* user) {
    auto& reader = *static_cast<AnswerReader*>(user);
    if (reader.body.size() + size > kMaxProvisionResponseBytes) {
      reader.too_large = true;
      return 0;
    }
    reader.body.append(std::span(reinterpret_cast<const std::uint8_t*>(data), size));
    return size;
  }
};

bool is_building_failure(CURLcode code) {
  switch (code) {
    case CURLE_OUT_OF_MEMORY:
    case CURLE_BAD_FUNCTION_ARGUMENT:
    case CURLE_UNKNOWN_OPTION:
    case CURLE_NOT_BUILT_IN:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_FUNCTION_NOT_FOUND:
      return true;
    default:
      return false;
  }
}

}  // namespace

struct ProvisionHttp::Impl {
  CURL* handle = nullptr;
  std::vector<std::string> origins;
  HttpReach options;
  curl_slist* connect_to = nullptr;

  ~Impl() {
    if (handle) curl_easy_cleanup(handle);
    curl_slist_free_all(connect_to);
    for (auto& origin : origins) secure_zero(origin.data(), origin.size());
  }
};

ProvisionHttp::ProvisionHttp(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ProvisionHttp::ProvisionHttp(ProvisionHttp&&) noexcept = default;
ProvisionHttp& ProvisionHttp::operator=(ProvisionHttp&&) noexcept = default;
ProvisionHttp::~ProvisionHttp() = default;

const std::vector<std::string>& ProvisionHttp::allowed_origins() const {
  return impl_->origins;
}

bool is_project_ref(std::string_view ref) {
  if (ref.empty() || ref.size() > kMaxProjectRefLength) return false;
  return std::all_of(ref.begin(), ref.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

std::optional<std::string> origin_of_https_url(std::string_view url) {
  return normalize_backend_url(split_after_authority(url).first);
}

std::vector<std::string> allowed_hosts(std::string_view management_api_base_url,
                                       std::string_view broker_base_url,
                                       std::optional<std::string_view> project_ref,
                                       std::optional<std::string_view> server_url) {
  std::vector<std::string> origins;
  const auto add = [&](std::string origin) {
    if (std::find(origins.begin(), origins.end(), origin) == origins.end())
      origins.push_back(std::move(origin));
  };
  add(std::string(management_api_base_url));
  if (auto broker = origin_of_https_url(broker_base_url)) add(std::move(*broker));
  if (project_ref && is_project_ref(*project_ref)) {
    add("https://" + std::string(*project_ref) + "." + std::string(kHostedProjectDomain));
  }
  if (server_url) {
    if (auto server = origin_of_https_url(*server_url)) add(std::move(*server));
  }
  return origins;
}

std::string join_url(std::string_view base, std::string_view path) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  return std::string(base) + std::string(path);
}

Result<std::string> check_request_url(const std::vector<std::string>& allowed, std::string_view url) {
  auto [authority, rest] = split_after_authority(url);
  const auto origin = normalize_backend_url(authority);
  if (!origin || std::find(allowed.begin(), allowed.end(), *origin) == allowed.end())
    return AppError::not_allowed();
  rest = rest.substr(0, rest.find('#'));
  const bool plain =
      std::all_of(rest.begin(), rest.end(), [](char c) { return c > 0x20 && c < 0x7F && c != '\\'; });
  if (!plain) return AppError::not_allowed();
  // The address is rebuilt from the checked origin, so the HTTP library cannot read another host from it.
  return *origin + (rest.starts_with("/") ? "" : "/") + std::string(rest);
}

Result<ProvisionHttp> build_http_client(std::vector<std::string> allowed, HttpReach options) {
  if (!curl_library_ready()) return AppError::internal();
  auto impl = std::make_unique<ProvisionHttp::Impl>();
  impl->origins = std::move(allowed);
  impl->options = std::move(options);
  impl->handle = curl_easy_init();
  if (!impl->handle) return AppError::internal();
  for (const auto& mapping : impl->options.connect_to) {
    curl_slist* grown = curl_slist_append(impl->connect_to, mapping.c_str());
    if (!grown) return AppError::internal();
    impl->connect_to = grown;
  }
  return ProvisionHttp(std::move(impl));
}

namespace {

// The headers in their order: Accept, Authorization, the caller's own, then Content-Type for a body. A value
// that could not be sent as it stands is refused here, before any connection is made.
Result<void> write_request(const JsonRequest& request, HeaderList& headers, WipedString& body) {
  bool has_content_type = false;
  bool built = headers.add("Accept", "application/json") && headers.remove("Expect");
  if (request.bearer_token) {
    SecretString value("Bearer ");
    value.append(request.bearer_token->view());
    if (!is_header_value(value.view())) return AppError::internal();
    built = built && headers.add("Authorization", value.view());
  }
  for (const auto& [name, value] : request.headers) {
    if (!is_header_name(name) || !is_header_value(value.view())) return AppError::internal();
    has_content_type = has_content_type || equals_ignoring_ascii_case(name, "Content-Type");
    built = built && headers.add(name, value.view());
  }
  if (request.body) {
    try {
      body = request.body->dump();
    } catch (const WipedJson::exception&) {
      return AppError::internal();
    }
    if (!has_content_type) built = built && headers.add("Content-Type", "application/json");
  } else if (!has_content_type && request.multipart.empty()) {
    built = built && headers.remove("Content-Type");
  }
  if (!built) return AppError::internal();
  return {};
}

struct PreparedRequest {
  const std::string& url;
  const HeaderList& headers;
  const WipedString& body;
  curl_mime* form;
  AnswerReader& reader;
};

// The multipart body as the library writes it; nothing when a part cannot be added.
curl_mime* build_form(CURL* handle, const std::vector<MultipartPart>& parts) {
  curl_mime* form = curl_mime_init(handle);
  bool built = form != nullptr;
  for (const MultipartPart& part : parts) {
    curl_mimepart* added = built ? curl_mime_addpart(form) : nullptr;
    built = added && curl_mime_name(added, part.name.c_str()) == CURLE_OK &&
            curl_mime_data(added, reinterpret_cast<const char*>(part.data.data()), part.data.size()) ==
                CURLE_OK &&
            (!part.file_name || curl_mime_filename(added, part.file_name->c_str()) == CURLE_OK) &&
            (!part.content_type || curl_mime_type(added, part.content_type->c_str()) == CURLE_OK);
  }
  if (!built) {
    curl_mime_free(form);
    return nullptr;
  }
  return form;
}

CURLcode set_request_options(CURL* handle, const ProvisionHttp::Impl& client, const JsonRequest& request,
                             const PreparedRequest& prepared) {
  const auto timeout_ms = static_cast<long>(std::max<std::int64_t>(request.timeout.count(), 1));
  CURLcode set = CURLE_OK;
  const auto option = [&](CURLoption name, auto value) {
    if (set == CURLE_OK) set = curl_easy_setopt(handle, name, value);
  };
  option(CURLOPT_URL, prepared.url.c_str());
  option(CURLOPT_PROTOCOLS_STR, "https");
  option(CURLOPT_FOLLOWLOCATION, 0L);
  option(CURLOPT_NOSIGNAL, 1L);
  option(CURLOPT_TIMEOUT_MS, timeout_ms);
  option(CURLOPT_USERAGENT, kUserAgent);
  option(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  option(CURLOPT_SSL_CTX_FUNCTION, &curl_ssl_without_key_log);
  // No proxy is set here, so the system's proxy settings apply, as users behind a company proxy need; the
  // proxy's own answer to CONNECT never counts as the server's.
  option(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  option(CURLOPT_HTTPHEADER, prepared.headers.get());
  option(CURLOPT_HEADERFUNCTION, &AnswerReader::on_header);
  option(CURLOPT_HEADERDATA, static_cast<void*>(&prepared.reader));
  option(CURLOPT_WRITEFUNCTION, &AnswerReader::on_body);
  option(CURLOPT_WRITEDATA, static_cast<void*>(&prepared.reader));
  if (!client.options.ca_file.empty()) option(CURLOPT_CAINFO, client.options.ca_file.c_str());
  if (client.connect_to) option(CURLOPT_CONNECT_TO, client.connect_to);
  switch (request.method) {
    case HttpMethod::get:
      option(CURLOPT_HTTPGET, 1L);
      break;
    case HttpMethod::post:
      option(CURLOPT_POST, 1L);
      break;
    case HttpMethod::patch:
      option(CURLOPT_CUSTOMREQUEST, "PATCH");
      break;
  }
  if (prepared.form) {
    option(CURLOPT_MIMEPOST, prepared.form);
  } else if (request.method != HttpMethod::get) {
    option(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(prepared.body.size()));
    option(CURLOPT_POSTFIELDS, prepared.body.c_str());
  }
  return set;
}

// The answer-reading half: what the exchange ended with, and what the callbacks collected.
Result<JsonResponse> read_json_response(CURL* handle, CURLcode done, AnswerReader& reader) {
  if (reader.redirected) return AppError(AppError::Kind::SupabaseRefused);
  if (reader.too_large) return AppError::internal();
  if (done != CURLE_OK) {
    return is_building_failure(done) ? AppError::internal() : AppError(AppError::Kind::SupabaseUnreachable);
  }
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  JsonResponse response;
  response.status = static_cast<std::uint16_t>(std::clamp<long>(status, 0, 0xFFFF));
  response.text = lossy_utf8(reader.body);
  if (reader.content_type && is_json_content_type(*reader.content_type)) {
    auto parsed =
        WipedJson::parse(reader.body.data(), reader.body.data() + reader.body.size(), nullptr, false);
    if (!parsed.is_discarded()) response.json = std::move(parsed);
  }
  if (reader.www_authenticate && is_visible_ascii_or_tab(*reader.www_authenticate)) {
    response.www_authenticate = std::move(reader.www_authenticate);
  }
  return response;
}

}  // namespace

Result<JsonResponse> send_json_request(ProvisionHttp& http, const JsonRequest& request) {
  auto url = check_request_url(http.allowed_origins(), request.url);
  if (!url) return url.error();
  HeaderList headers;
  WipedString body;
  if (auto written = write_request(request, headers, body); !written) return written.error();

  CURL* handle = http.impl_->handle;
  // Keeps the pooled connections; every other setting is made again for this request.
  curl_easy_reset(handle);
  AnswerReader reader;
  reader.handle = handle;
  curl_mime* form = nullptr;
  if (!request.multipart.empty()) {
    if (request.body || request.method != HttpMethod::post) return AppError::internal();
    form = build_form(handle, request.multipart);
    if (!form) return AppError::internal();
  }
  if (set_request_options(handle, *http.impl_, request, {*url, headers, body, form, reader}) != CURLE_OK) {
    curl_mime_free(form);
    return AppError::internal();
  }
  const CURLcode done = curl_easy_perform(handle);
  curl_easy_setopt(handle, CURLOPT_MIMEPOST, nullptr);
  curl_mime_free(form);
  // Nothing of this request may reach the next one on the same handle.
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, nullptr);
  secure_zero(body.data(), body.size());
  return read_json_response(handle, done, reader);
}

}  // namespace cva
