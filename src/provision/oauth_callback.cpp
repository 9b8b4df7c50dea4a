/*
 * Turns the raw bytes of one browser request into a sign-in outcome and builds the reply for it.
 * The request line is cut down to its query, the query is split and form-decoded into at most one
 * code, state and error, and then the state is checked before the other two are considered.
 * Whatever fails along the way ends as a bad request, which is also the outcome's default kind.
 */
#include "provision/oauth_callback.h"

#include <openssl/crypto.h>

#include <optional>
#include <vector>

#include "core/unicode_text.h"

namespace cva {
namespace {

constexpr std::string_view kCallbackPath = "/oauth/callback";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Form decoding: "+" is a space, "%XX" a byte (a "%" without two hex digits stays), invalid UTF-8 becomes
// U+FFFD.
SecretString form_decode(std::string_view text) {
  // "a%2Bb+c" becomes "a+b c": an escaped plus is decoded once and not taken for a space. A "%" in
  // the last two positions has no room for two digits and is kept.
  SecretString bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      c = ' ';
    } else if (c == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        c = static_cast<char>((high << 4) | low);
        // Skips the two digits just used; the loop's own increment steps over the "%".
        i += 2;
      }
    }
    bytes.append(std::string_view(&c, 1));
  }
  // Checked only after the whole text is decoded, since one character may arrive as several
  // escapes, such as "%C3%A9".
  if (is_valid_utf8(bytes.view())) return bytes;
  std::string lossy = encode_utf8(decode_utf8_lossy(bytes.view()));
  SecretString replaced(lossy);
  secure_zero(lossy.data(), lossy.size());
  return replaced;
}

// Counts characters where size() would count bytes: a two-byte "é" is 1.
std::size_t code_point_count(std::string_view text) {
  std::size_t count = 0;
  std::size_t offset = 0;
  while (offset < text.size() && next_code_point(text, offset)) ++count;
  return count;
}

bool same_secret(std::string_view a, std::string_view b) {
  // The sizes have to match first, because CRYPTO_memcmp reads the same number of bytes from both
  // sides.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

struct CallbackMembers {
  std::optional<SecretString> code;
  std::optional<SecretString> state;
  std::optional<SecretString> error;
};

// False when one of the three members comes twice.
bool read_query(std::string_view query, CallbackMembers& members) {
  while (true) {
    const std::size_t amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    if (!piece.empty()) {
      // Splitting comes before decoding, so an escaped separator stays inside its value:
      // "code=a%26b&state=s" gives the code "a&b". Names are decoded too, which makes "c%6Fde" the
      // same member as "code" when repeats are looked for.
      const std::size_t eq = piece.find('=');
      const SecretString name = form_decode(piece.substr(0, eq));
      // A member without "=" gets an empty value but still fills its slot, so it counts as
      // present.
      const std::string_view raw_value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
      std::optional<SecretString>* slot = name.view() == "code"    ? &members.code
                                          : name.view() == "state" ? &members.state
                                          : name.view() == "error" ? &members.error
                                                                   : nullptr;
      if (slot) {
        if (slot->has_value()) return false;
        slot->emplace(form_decode(raw_value));
      }
    }
    if (amp == std::string_view::npos) return true;
    query.remove_prefix(amp + 1);
  }
}

// The query of a well-formed request line for the callback path; nothing for any other request.
std::optional<std::string_view> callback_query(std::string_view request) {
  std::string_view line = request.substr(0, request.find('\n'));
  // The "\r" is dropped only when a line feed followed it; at the end of a request cut short it
  // stays part of the line.
  if (line.ends_with('\r') && line.size() < request.size()) line.remove_suffix(1);
  if (line.empty()) return std::nullopt;
  std::vector<std::string_view> parts;
  while (true) {
    const std::size_t space = line.find(' ');
    parts.push_back(line.substr(0, space));
    if (space == std::string_view::npos) break;
    line.remove_prefix(space + 1);
  }
  // Two spaces in a row produce an empty part, so such a line has more than three and is refused.
  if (parts.size() != 3 || parts[0] != "GET" || !parts[2].starts_with("HTTP/1.")) return std::nullopt;
  const std::string_view target = parts[1];
  // The "?" must follow the path directly. "/oauth/callback?code=a" yields "code=a", while
  // "/oauth/callbacks?code=a" and the bare path yield nothing.
  if (!target.starts_with(kCallbackPath) || target.size() == kCallbackPath.size() ||
      target[kCallbackPath.size()] != '?')
    return std::nullopt;
  return target.substr(kCallbackPath.size() + 1);
}

}  // namespace

OAuthCallback parse_oauth_callback(std::string_view request, std::string_view expected_state) {
  OAuthCallback bad;
  if (!is_valid_utf8(request)) return bad;
  const auto query = callback_query(request);
  if (!query) return bad;
  CallbackMembers members;
  if (!read_query(*query, members)) return bad;
  // Comes before code and error are looked at, so a provider error with the wrong state can't end
  // the wait either.
  if (!members.state || !same_secret(members.state->view(), expected_state)) return bad;
  if (members.code) {
    const std::size_t length = code_point_count(members.code->view());
    // A code together with an error is contradictory and refused, even when the error is empty.
    if (members.error || length < 1 || length > kMaxOAuthCodeCharacters) return bad;
    return {OAuthCallback::Kind::code, std::move(*members.code)};
  }
  if (members.error && !members.error->empty()) return {OAuthCallback::Kind::provider_error, {}};
  return bad;
}

std::string oauth_callback_answer(OAuthCallback::Kind kind) {
  const bool understood = kind != OAuthCallback::Kind::bad_request;
  const std::string_view status = understood ? "200 OK" : "400 Bad Request";
  const std::string_view body = understood ? "You can close this window and return to Corvane AI." : "Bad request.";
  std::string answer = "HTTP/1.1 ";
  answer += status;
  answer += "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: ";
  answer += std::to_string(body.size());
  answer += "\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer\r\nConnection: close\r\n\r\n";
  answer += body;
  return answer;
}

}  // namespace cva
