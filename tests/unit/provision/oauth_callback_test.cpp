/*
 * Checks the parser for the request a browser makes when the provider redirects it back, and the
 * fixed HTTP answers sent in return. The parser sorts the raw request text into a code, a provider
 * error or a bad request, and that kind then selects the answer. No socket is involved.
 */
#include "provision/oauth_callback.h"

#include <gtest/gtest.h>

#include <string>

namespace cva {
namespace {

// Its characters need no percent-encoding, so it can stand in the request targets below exactly as
// it is.
constexpr std::string_view kState = "51234.Ab-_9";
using Kind = OAuthCallback::Kind;

std::string get(const std::string& target) {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

TEST(OAuthCallback, OnlyTheExpectedStateWithOneCodeOrAProviderErrorIsUnderstood) {
  struct Case {
    std::string request;
    Kind kind;
    std::string code;
  };
  // The longest code accepted; the same text with one more c, 2049 characters, is a bad request.
  const std::string long_code(2048, 'c');
  // Order, empty pieces between ampersands and repeated unknown parameters do not matter, but a
  // second state, code or error is refused even when it is equal to the first. Exactly one of code
  // and error must be present and not empty. Values are form-decoded: %2B gives a plus, a plus
  // gives a space, and the escaped byte %FF becomes U+FFFD. A raw 0xFF byte in the head, however,
  // refuses the whole request. The request line is strict about method, path, single spaces and
  // version.
  const Case cases[] = {
      {get("/oauth/callback?code=abc&state=51234.Ab-_9"), Kind::code, "abc"},
      {get("/oauth/callback?&state=51234.Ab-_9&&code=abc&other=1&other=2"), Kind::code, "abc"},
      {get("/oauth/callback?state=51234.Ab-_9&code=a%2Bb"), Kind::code, "a+b"},
      {get("/oauth/callback?state=51234.Ab-_9&code=a+b"), Kind::code, "a b"},
      {get("/oauth/callback?state=51234.Ab-_9&code=%E2%82%AC%FF"), Kind::code, "\u20AC\uFFFD"},
      {get("/oauth/callback?state=51234.Ab-_9&code=" + long_code), Kind::code, long_code},
      {"GET /oauth/callback?state=51234.Ab-_9&code=x HTTP/1.0", Kind::code, "x"},
      {get("/oauth/callback?state=51234.Ab-_9&error=access_denied"), Kind::provider_error, ""},
      {get("/oauth/callback"), Kind::bad_request, ""},
      {get("/oauth/callback/?state=51234.Ab-_9&code=abc"), Kind::bad_request, ""},
      {get("/oauth/callbacks?state=51234.Ab-_9&code=abc"), Kind::bad_request, ""},
      {get("/oauth/callback?code=abc&state=51234.Ab-_8"), Kind::bad_request, ""},
      {get("/oauth/callback?code=abc&state=51234.Ab-_9x"), Kind::bad_request, ""},
      {get("/oauth/callback?code=abc"), Kind::bad_request, ""},
      {get("/oauth/callback?code=abc&code=abc&state=51234.Ab-_9"), Kind::bad_request, ""},
      {get("/oauth/callback?code=abc&state=51234.Ab-_9&state=51234.Ab-_9"), Kind::bad_request, ""},
      {get("/oauth/callback?error=a&error=b&state=51234.Ab-_9"), Kind::bad_request, ""},
      {get("/oauth/callback?code=abc&error=x&state=51234.Ab-_9"), Kind::bad_request, ""},
      {get("/oauth/callback?error=&state=51234.Ab-_9"), Kind::bad_request, ""},
      {get("/oauth/callback?code=&state=51234.Ab-_9"), Kind::bad_request, ""},
      {get("/oauth/callback?state=51234.Ab-_9&code=" + long_code + "c"), Kind::bad_request, ""},
      {"POST /oauth/callback?code=abc&state=51234.Ab-_9 HTTP/1.1\r\n\r\n", Kind::bad_request, ""},
      {"GET /oauth/callback?code=abc&state=51234.Ab-_9 HTTP/2\r\n\r\n", Kind::bad_request, ""},
      {"GET  /oauth/callback?code=abc&state=51234.Ab-_9 HTTP/1.1\r\n\r\n", Kind::bad_request, ""},
      {"GET /oauth/callback?code=abc&state=51234.Ab-_9 HTTP/1.1 x\r\n\r\n", Kind::bad_request, ""},
      {"GET /oauth/callback?code=abc&state=51234.Ab-_9 HTTP/1.1\r\nX: \xFF\r\n\r\n", Kind::bad_request, ""},
      {"", Kind::bad_request, ""},
  };
  for (const auto& c : cases) {
    const OAuthCallback outcome = parse_oauth_callback(c.request, kState);
    EXPECT_EQ(outcome.kind, c.kind) << c.request;
    // Apart from an accepted code this is empty, so text from a refused request is not passed on.
    EXPECT_EQ(outcome.code.view(), c.code) << c.request;
  }
}

TEST(OAuthCallback, TheAnswersAreClosedPlainTextThatIsNeverCached) {
  // Compared byte for byte, so a change to the page text also needs a new Content-Length; the
  // sentence here has 51 bytes.
  EXPECT_EQ(oauth_callback_answer(Kind::code),
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 51\r\n"
            "Cache-Control: no-store\r\nReferrer-Policy: no-referrer\r\nConnection: close\r\n\r\n"
            "You can close this window and return to Corvane AI.");
  // The browser shows the same page whether the provider granted or refused access; only the
  // caller learns the difference.
  EXPECT_EQ(oauth_callback_answer(Kind::provider_error), oauth_callback_answer(Kind::code));
  EXPECT_EQ(oauth_callback_answer(Kind::bad_request),
            "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 12\r\n"
            "Cache-Control: no-store\r\nReferrer-Policy: no-referrer\r\nConnection: close\r\n\r\nBad request.");
}

}  // namespace
}  // namespace cva
