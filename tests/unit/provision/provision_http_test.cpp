/*
 * Checks the HTTPS client used for provisioning: which origins it may address, how it writes a
 * request, and how it limits and reads the answer. The origin rules are tested as plain functions.
 * The rest goes over real TLS to a responder on the loopback interface, which records what it
 * receives. Host names are redirected there by the client's options, so nothing is looked up by
 * name. A test calls serve() before client(), because the client needs the responder's port.
 */
#include "provision/provision_http.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "support/local_responder.h"
#include "support/test_support.h"

namespace cva {
namespace {

using test::LocalResponder;
using test::ResponderExchange;

constexpr char kHost[] = "api.test.example";
constexpr char kOrigin[] = "https://api.test.example";

// The closing line end finishes the head, so each header passed in must bring its own CRLF. No
// keep-alive is offered.
std::string answer_head(std::string_view status, std::string_view headers) {
  return "HTTP/1.1 " + std::string(status) + "\r\nConnection: close\r\n" + std::string(headers) + "\r\n";
}

// The length is worked out from the body and announced before it, so the client can judge the size
// from the head alone.
void answer_with(ResponderExchange& exchange, std::string_view status, std::string_view headers,
                 std::string_view body) {
  exchange.write(
      answer_head(status, std::string(headers) + "Content-Length: " + std::to_string(body.size()) + "\r\n"));
  exchange.write(body);
}

// Writes the body in chunked coding, each piece after its size in hexadecimal. For "abcde" and a
// piece of 2 this gives chunks of 2, 2 and 1 bytes and then the closing zero chunk. The piece must
// be greater than zero, or the loop would not advance.
std::string chunked(const std::string& body, std::size_t piece) {
  std::string out;
  char size[32];
  for (std::size_t at = 0; at < body.size(); at += piece) {
    const std::size_t n = std::min(piece, body.size() - at);
    std::snprintf(size, sizeof size, "%zx\r\n", n);
    out += size + body.substr(at, n) + "\r\n";
  }
  return out + "0\r\n\r\n";
}

// Holds the certificate, its CA file and the responder for one test. The helpers build clients
// that trust that certificate unless told otherwise.
class ProvisionHttpExchange : public ::testing::Test {
 protected:
  // The client follows proxy settings from the environment, so those of the machine running the
  // tests would lead the requests away from the responder.
  void SetUp() override {
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
      ::unsetenv(name);
    certificate_.write_pem(ca_file_);
  }

  // Starts the TLS responder with the given answer function; another call within a test replaces
  // the earlier one.
  void serve(LocalResponder::Answer answer) {
    responder_ = std::make_unique<LocalResponder>(&certificate_, std::move(answer));
  }

  HttpReach reach(bool trust = true) const {
    HttpReach options;
    if (trust) options.ca_file = ca_file_;
    const std::string port = std::to_string(responder_->port());
    // Both names lead to the responder, including the one that is not on the allowed list. A
    // request wrongly sent there would arrive and be recorded, so an empty record really means
    // that nothing was sent.
    options.connect_to = {std::string(kHost) + ":443:127.0.0.1:" + port,
                          std::string("other.test.example:443:127.0.0.1:") + port};
    return options;
  }

  ProvisionHttp client(std::vector<std::string> allowed = {kOrigin}, bool trust = true) const {
    auto http = build_http_client(std::move(allowed), reach(trust));
    EXPECT_TRUE(http);
    return std::move(*http);
  }

  // Prepares a GET with a time-out of ten seconds. Tests that post take the same request and
  // change its method.
  static JsonRequest get(std::string url, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    JsonRequest request;
    request.url = std::move(url);
    request.timeout = timeout;
    return request;
  }

  // The certificate covers the unlisted name too, so a refusal for that host cannot be a mere
  // certificate error.
  test::TestCertificate certificate_{"DNS:api.test.example,DNS:other.test.example"};
  test::TempDir dir_;
  // Built from dir_, which therefore has to be declared above it.
  std::filesystem::path ca_file_ = dir_ / "ca.pem";
  // The responder is given the address of certificate_. Being declared last it is destroyed first,
  // so the certificate outlives it.
  std::unique_ptr<LocalResponder> responder_;
};

TEST(ProvisionHttpOrigins, AreWrittenAsTheBackendAddressNormaliserWritesThem) {
  struct Case {
    std::string_view url;
    std::optional<std::string_view> origin;
  };
  constexpr Case kCases[] = {
      {"https://broker.example/corvane/auth", "https://broker.example"},
      {"HTTPS://Broker.Example:443/x?y#z", "https://broker.example"},
      {"https://broker.example:8443", "https://broker.example:8443"},
      {"https://b\xc3\xbc"
       "cher.example/",
       "https://xn--bcher-kva.example"},
      {"https://[::1]:8443/", "https://[::1]:8443"},
      {"https://user@broker.example/", std::nullopt},
      {"https://:secret@broker.example/", std::nullopt},
      {"http://broker.example/", std::nullopt},
      {"https:///path", "https://path"},
      {"https://", std::nullopt},
      {"not a url", std::nullopt},
  };
  for (const auto& c : kCases) {
    const auto origin = origin_of_https_url(c.url);
    // The view points into origin, which lives until the comparison is done.
    EXPECT_EQ(origin ? std::optional<std::string_view>(*origin) : std::nullopt, c.origin) << c.url;
  }

  // Each address is cut down to its origin, and the project ref abc123 becomes a supabase.co host.
  // The order of the arguments is kept.
  EXPECT_EQ(allowed_hosts("https://api.supabase.com", "https://broker.example/a/", "abc123",
                          "https://self.example:443/"),
            (std::vector<std::string>{"https://api.supabase.com", "https://broker.example",
                                      "https://abc123.supabase.co", "https://self.example"}));
  // Parts that give no valid origin are left out without failing the list: here a ref with a
  // hyphen and a plain http address. The broker shares the first origin, which is listed once.
  EXPECT_EQ(allowed_hosts("https://api.supabase.com", "https://api.supabase.com/broker", "ab-c",
                          "http://self.example"),
            (std::vector<std::string>{"https://api.supabase.com"}));
  // A ref of 64 characters is too long to be used, while a port other than 443 stays in the
  // origin.
  EXPECT_EQ(
      allowed_hosts("https://api.supabase.com", "nothing", std::string(64, 'a'), "https://self.example:8443"),
      (std::vector<std::string>{"https://api.supabase.com", "https://self.example:8443"}));
  // However many slashes meet at the joint, one remains.
  EXPECT_EQ(join_url("https://broker.example/auth//", "/token"), "https://broker.example/auth/token");
}

TEST(ProvisionHttpOrigins, OnlyAListedOriginIsAddressedAndTheAddressIsRebuiltFromIt) {
  const std::vector<std::string> allowed = {kOrigin, "https://self.example:8443"};
  // The result starts with the listed origin, so the capitals and the default port are gone; the
  // query is kept and the fragment dropped.
  EXPECT_EQ(*check_request_url(allowed, "https://API.test.example:443/v1/projects?x=1#part"),
            "https://api.test.example/v1/projects?x=1");
  // An empty path becomes a single slash, also when a query follows directly.
  EXPECT_EQ(*check_request_url(allowed, "https://self.example:8443"), "https://self.example:8443/");
  EXPECT_EQ(*check_request_url(allowed, "https://self.example:8443?q"), "https://self.example:8443/?q");
  // The port is part of the origin, so self.example without 8443 is not the listed one. Parsers
  // disagree about a backslash, so the address with "\\@" could name either host and is refused.
  // Spaces, backslashes and non-ASCII bytes in the path are refused as well and not encoded.
  for (const std::string_view url :
       {"https://user@api.test.example/", "https://:pw@api.test.example/", "http://api.test.example/",
        "https://api.test.example:8443/", "https://self.example/", "https://other.test.example/",
        "https://api.test.example\\@other.test.example/", "https://api.test.example/a b",
        "https://api.test.example/a\\b", "https://api.test.example/\xc3\xa9", "not a url", ""}) {
    EXPECT_EQ(check_request_url(allowed, url).error(), AppError::not_allowed()) << url;
  }
}

TEST_F(ProvisionHttpExchange, AnOriginOffTheListOrAnUnsendableHeaderSendsNothing) {
  // Would answer any request with 200, so one that slipped through would show up both as a success
  // and in the record.
  serve([](ResponderExchange& exchange, const std::string&) { answer_with(exchange, "200 OK", "", ""); });
  ProvisionHttp http = client();
  for (const std::string url :
       {"https://other.test.example/v1", "https://user@api.test.example/v1", "http://api.test.example/v1"}) {
    EXPECT_EQ(send_json_request(http, get(url)).error(), AppError::not_allowed()) << url;
  }
  JsonRequest injected = get("https://api.test.example/v1");
  // The line break in the value would start a header of its own on the wire, so the request must
  // fail before it is sent.
  injected.headers.emplace_back("X-Client", SecretString("a\r\nX-Injected: 1"));
  EXPECT_EQ(send_json_request(http, injected).error(), AppError::internal());
  JsonRequest bad_name = get("https://api.test.example/v1");
  bad_name.headers.emplace_back("X Client", SecretString("a"));
  EXPECT_EQ(send_json_request(http, bad_name).error(), AppError::internal());
  JsonRequest bad_token = get("https://api.test.example/v1");
  // The bearer token ends up in a header too and has to pass the same check.
  bad_token.bearer_token = SecretString("token\nX-Injected: 1");
  EXPECT_EQ(send_json_request(http, bad_token).error(), AppError::internal());
  JsonRequest deleted = get("https://api.test.example/v1");
  // DEL is a control character above the printable range, so a check for values below 0x20 alone
  // would let it through.
  deleted.headers.emplace_back("X-Client", SecretString("\x7f"));
  EXPECT_EQ(send_json_request(http, deleted).error(), AppError::internal());
  // Stopped first, so that the record can no longer grow while it is read.
  responder_->stop();
  EXPECT_TRUE(responder_->seen().empty());
}

TEST_F(ProvisionHttpExchange, ARequestIsWrittenCompactlyWithSortedKeysAndItsAnswerRead) {
  // The media type has mixed case, a +json suffix and a space before its parameter, and must still
  // be recognised as JSON.
  serve([](ResponderExchange& exchange, const std::string&) {
    answer_with(
        exchange, "201 Created",
        "Content-Type: Application/Problem+JSON ; charset=utf-8\r\nWWW-Authenticate: Bearer realm=\"x\"\r\n",
        "{\"id\": 7, \"t\": \"caf\xc3\xa9\"}");
  });
  ProvisionHttp http = client();
  JsonRequest request = get("https://api.test.example/v1/projects");
  request.method = HttpMethod::post;
  request.bearer_token = SecretString("tok-1");
  // An empty value must still put the header on the wire; its name is looked for below.
  request.headers.emplace_back("X-Empty", SecretString(""));
  // The keys are added out of order on purpose. They are sorted by byte value, so "Alpha" comes
  // before "alpha" and "zeta" last, and the nested object is sorted the same way.
  WipedJson body = WipedJson::object();
  body["zeta"] = 1;
  body["Alpha"] = WipedJson::array({true, nullptr});
  body["alpha"] = WipedJson::object();
  body["alpha"]["b"] = "x";
  body["alpha"]["a"] = "\xc3\xa9";
  request.body = std::move(body);
  auto response = send_json_request(http, request);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 201);
  ASSERT_TRUE(response->json);
  EXPECT_EQ((*response->json)["id"], 7);
  // The text is kept exactly as received, spaces included, beside the parsed value.
  EXPECT_EQ(response->text.view(), "{\"id\": 7, \"t\": \"caf\xc3\xa9\"}");
  EXPECT_EQ(response->www_authenticate, "Bearer realm=\"x\"");

  responder_->stop();
  const auto seen = responder_->seen();
  ASSERT_EQ(seen.size(), 1u);
  const std::string& sent = seen[0].request;
  EXPECT_TRUE(sent.starts_with("POST /v1/projects HTTP/1.1\r\n")) << sent;
  for (const char* header : {"\r\nHost: api.test.example\r\n", "\r\nAccept: application/json\r\n",
                             "\r\nAuthorization: Bearer tok-1\r\n", "\r\nContent-Type: application/json\r\n",
                             "\r\nUser-Agent: CorvaneAI/1.1.0\r\n", "\r\nX-Empty:"}) {
    EXPECT_NE(sent.find(header), std::string::npos) << header << "\n" << sent;
  }
  // With an Expect header the client could hold back the body until an interim answer came, and
  // the responder's function does not write one.
  EXPECT_EQ(sent.find("Expect"), std::string::npos);
  // The body follows the blank line without any spaces, and é goes out as its two UTF-8 bytes, not
  // as an escape.
  EXPECT_TRUE(
      sent.ends_with("\r\n\r\n{\"Alpha\":[true,null],\"alpha\":{\"a\":\"\xc3\xa9\",\"b\":\"x\"},\"zeta\":1}"))
      << sent;
}

TEST_F(ProvisionHttpExchange, OnlyAJsonContentTypeWithABodyThatParsesGivesJson) {
  struct Case {
    std::string_view path;
    std::string_view headers;
    std::string_view body;
    bool json;
  };
  // Only application/json and types ending in +json count; text/json, jsonp and a missing type do
  // not, even with a valid body. An empty or broken body gives no JSON but is no error either.
  // Static, so the responder's lambda can use the table without capturing it.
  static constexpr Case kCases[] = {
      {"/json", "Content-Type: application/json\r\n", "[1]", true},
      {"/vendor", "Content-Type: application/vnd.api+json\r\n", "{}", true},
      {"/text-json", "Content-Type: text/json\r\n", "{}", false},
      {"/jsonp", "Content-Type: application/jsonp\r\n", "{}", false},
      {"/none", "", "{}", false},
      {"/empty", "Content-Type: application/json\r\n", "", false},
      {"/broken", "Content-Type: application/json\r\n", "{\"a\":", false},
      {"/not-utf8", "Content-Type: text/plain\r\n",
       "a\xff"
       "b",
       false},
  };
  serve([](ResponderExchange& exchange, const std::string& request) {
    for (const auto& c : kCases) {
      // The space after the path ends the match; without it "/json" would also catch the request
      // for "/jsonp".
      if (request.starts_with("GET " + std::string(c.path) + " "))
        return answer_with(exchange, "404 Not Found", c.headers, c.body);
    }
  });
  ProvisionHttp http = client();
  for (const auto& c : kCases) {
    auto response = send_json_request(http, get(std::string(kOrigin) + std::string(c.path)));
    // A 404 is still an answer: the caller gets its status and body and decides what it means.
    ASSERT_TRUE(response) << c.path;
    EXPECT_EQ(response->status, 404) << c.path;
    EXPECT_EQ(response->json.has_value(), c.json) << c.path;
    EXPECT_FALSE(response->www_authenticate) << c.path;
    if (c.path == "/not-utf8") {
      // The byte 0xff is not valid UTF-8 and is replaced by U+FFFD, which takes three bytes, so
      // the text grows from three bytes to five.
      EXPECT_EQ(response->text.view(),
                "a\xEF\xBF\xBD"
                "b");
    } else {
      EXPECT_EQ(response->text.view(), c.body) << c.path;
    }
  }
}

TEST_F(ProvisionHttpExchange, ARedirectIsRefusedUnreadAndNeverFollowed) {
  serve([](ResponderExchange& exchange, const std::string&) {
    // The target lies on an allowed origin, so the refusal can only be due to the redirect itself.
    answer_with(exchange, "302 Found",
                "Location: https://api.test.example/elsewhere\r\nContent-Type: application/json\r\n",
                std::string(64 * 1024, ' ') + "{}");
  });
  ProvisionHttp http = client();
  JsonRequest request = get("https://api.test.example/v1/start");
  request.method = HttpMethod::post;
  request.body = WipedJson::object();
  EXPECT_EQ(send_json_request(http, request).error(), AppError(AppError::Kind::SupabaseRefused));
  responder_->stop();
  const auto seen = responder_->seen();
  // One recorded request shows that the Location address was not tried.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].request.starts_with("POST /v1/start ")) << seen[0].request;
  EXPECT_EQ(seen[0].extra, "");
}

TEST_F(ProvisionHttpExchange, AnAnswerOfEightMebibytesIsReadAndOneByteMoreIsRefused) {
  // The limit itself is still accepted. Both sizes are sent once with a declared length and once
  // in chunks, where the client learns the total only while reading.
  const std::string limit(kMaxProvisionResponseBytes, 'a');
  const std::string over(kMaxProvisionResponseBytes + 1, 'a');
  serve([&](ResponderExchange& exchange, const std::string& request) {
    if (request.starts_with("GET /declared-limit ")) return answer_with(exchange, "200 OK", "", limit);
    if (request.starts_with("GET /declared-over ")) return answer_with(exchange, "200 OK", "", over);
    const bool at_limit = request.starts_with("GET /chunked-limit ");
    exchange.write(answer_head("200 OK", "Transfer-Encoding: chunked\r\n"));
    // In pieces of 1 MiB the accepted body is eight full chunks, and the refused one adds a ninth
    // with a single byte.
    exchange.write(chunked(at_limit ? limit : over, 1 << 20));
  });
  ProvisionHttp http = client();
  for (const char* path : {"/declared-limit", "/chunked-limit"}) {
    auto response = send_json_request(http, get(std::string(kOrigin) + path));
    ASSERT_TRUE(response) << path;
    EXPECT_EQ(response->text.size(), kMaxProvisionResponseBytes) << path;
  }
  for (const char* path : {"/declared-over", "/chunked-over"}) {
    EXPECT_EQ(send_json_request(http, get(std::string(kOrigin) + path)).error(), AppError::internal())
        << path;
  }
}

TEST_F(ProvisionHttpExchange, AStalledAnswerEndsAtItsTimeOut) {
  serve([](ResponderExchange& exchange, const std::string&) {
    // Announces ten bytes but sends three. The connection is then held open, since closing it
    // would end the request as a broken answer before the time-out could.
    exchange.write("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
    exchange.wait_until_stopped();
  });
  ProvisionHttp http = client();
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(
      send_json_request(http, get("https://api.test.example/slow", std::chrono::milliseconds(700))).error(),
      AppError(AppError::Kind::SupabaseUnreachable));
  const auto took = std::chrono::steady_clock::now() - started;
  // The lower bound leaves 100 ms of tolerance below the 700 ms asked for. The upper bound is
  // under the helper's default of ten seconds, so it shows that the request's own time-out was
  // applied.
  EXPECT_GE(took, std::chrono::milliseconds(600));
  EXPECT_LT(took, std::chrono::seconds(8));
}

TEST_F(ProvisionHttpExchange, AnUntrustedCertificateIsATransportFailure) {
  serve([](ResponderExchange& exchange, const std::string&) { answer_with(exchange, "200 OK", "", ""); });
  // Only the CA file is left out, so the failure comes from the certificate; it is reported with
  // the same error as a time-out.
  ProvisionHttp http = client({kOrigin}, false);
  EXPECT_EQ(send_json_request(http, get("https://api.test.example/v1")).error(),
            AppError(AppError::Kind::SupabaseUnreachable));
}

TEST_F(ProvisionHttpExchange, TheSystemProxyIsUsed) {
  // Built without a certificate, so it speaks plain HTTP as a proxy does, and it refuses the
  // tunnel with 403.
  LocalResponder proxy(nullptr, [](ResponderExchange& exchange, const std::string&) {
    exchange.write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
  });
  // The real responder is running and trusted, so a client that ignored the proxy would succeed
  // and fail the expectation below.
  serve([](ResponderExchange& exchange, const std::string&) { answer_with(exchange, "200 OK", "", ""); });
  ::setenv("https_proxy", ("http://127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
  ProvisionHttp http = client();
  EXPECT_EQ(send_json_request(http, get("https://api.test.example/v1")).error(),
            AppError(AppError::Kind::SupabaseUnreachable));
  ::unsetenv("https_proxy");
  proxy.stop();
  const auto seen = proxy.seen();
  ASSERT_EQ(seen.size(), 1u);
  // An https request through an HTTP proxy begins by asking for a tunnel. A refused one never
  // reaches the host, so the proxy's 403 is not passed on as an answer.
  EXPECT_TRUE(seen[0].request.starts_with("CONNECT ")) << seen[0].request;
}

TEST_F(ProvisionHttpExchange, NoTlsKeyLogIsWritten) {
  // Read when the HTTP library starts, which is at the first client of this process.
  const auto key_log = dir_ / "keys.log";
  ::setenv("SSLKEYLOGFILE", key_log.c_str(), 1);
  serve([](ResponderExchange& exchange, const std::string&) { answer_with(exchange, "200 OK", "", "ok"); });
  ProvisionHttp http = client();
  // The request has to succeed for the check to mean anything, since only a completed TLS
  // handshake has keys that could be logged.
  auto response = send_json_request(http, get("https://api.test.example/v1"));
  ::unsetenv("SSLKEYLOGFILE");
  // Checked after the variable has been removed, so a failure that leaves the test early does not
  // pass the setting on to later ones.
  ASSERT_TRUE(response);
  EXPECT_EQ(response->text.view(), "ok");
  // A file that was created but stayed empty counts the same as none: what matters is that no keys
  // were written.
  EXPECT_EQ(std::filesystem::exists(key_log) ? std::filesystem::file_size(key_log) : 0u, 0u);
}

}  // namespace
}  // namespace cva
