/*
 * Rewrites a backend address to one canonical https form, or refuses it. The text is cut from left
 * to right into scheme, authority, port and path; the host then goes either through the IPv6
 * parser and serializer, or through percent-decoding, IDNA and the IPv4 check. The path must
 * resolve to the root, so the result is just scheme, host and optional port. Parsing steps signal
 * refusal with an empty optional, and the only state kept between calls is the IDNA handle.
 */
#include "connection/backend_url.h"

#include <unicode/uidna.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/unicode_text.h"

// Follows the WHATWG URL standard's basic URL parser and host parser for the one shape of input that can be
// accepted here (an absolute https address without query or fragment); everything else only has to be
// refused.

namespace cva {
namespace {

constexpr std::uint32_t kHttpsDefaultPort = 443;
constexpr std::uint32_t kMaxPort = 65535;

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_ascii_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// Changes ASCII letters only, whatever the locale, so bytes of multi-byte characters pass through
// untouched.
char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

std::optional<int> hex_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  const char lower = ascii_lower(c);
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return std::nullopt;
}

// In special schemes such as https, a backslash counts as "/".
bool is_slash(char c) {
  return c == '/' || c == '\\';
}

// The text's length in UTF-16 units, unless it is not UTF-8 or holds white space (or U+FEFF) anywhere.
std::optional<std::size_t> utf16_length_without_white_space(std::string_view text) {
  std::size_t units = 0;
  std::size_t offset = 0;
  while (offset < text.size()) {
    const auto c = next_code_point(text, offset);
    if (!c || is_white_space(*c) || *c == U'\uFEFF') return std::nullopt;
    // A code point above U+FFFF takes a surrogate pair, so an emoji of four UTF-8 bytes counts as
    // two units.
    units += *c > 0xFFFF ? 2 : 1;
  }
  return units;
}

// Without the cast, a byte such as 0xC3 would be negative where char is signed, and would count as
// a control.
bool is_c0_control_or_space(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}

// White space has already been refused when this runs, so what it still removes are other
// controls, such as U+0001.
std::string_view strip_c0_controls_and_spaces(std::string_view text) {
  while (!text.empty() && is_c0_control_or_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_c0_control_or_space(text.back())) text.remove_suffix(1);
  return text;
}

// The scheme is ASCII letters first, then letters, digits, "+", "-" and "."; compared in lower case.
bool has_https_scheme(std::string_view scheme) {
  if (scheme.empty() || !is_ascii_alpha(scheme.front())) return false;
  for (char c : scheme) {
    if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return equals_ignoring_ascii_case(scheme, "https");
}

// A percent-encoded dot counts as a dot here, in either letter case, so "/%2E" resolves like "/.".
bool is_single_dot_segment(std::string_view s) {
  return s == "." || equals_ignoring_ascii_case(s, "%2e");
}

bool is_double_dot_segment(std::string_view s) {
  return s == ".." || equals_ignoring_ascii_case(s, ".%2e") || equals_ignoring_ascii_case(s, "%2e.") ||
         equals_ignoring_ascii_case(s, "%2e%2e");
}

// Runs the path state over the text after the authority and tells whether the path comes out as exactly "/".
bool path_is_root(std::string_view rest) {
  if (!rest.empty()) rest.remove_prefix(1);  // the path start state takes the first slash
  std::vector<std::string_view> path;
  while (true) {
    std::size_t end = 0;
    while (end < rest.size() && !is_slash(rest[end])) ++end;
    const std::string_view segment = rest.substr(0, end);
    const bool at_end = end == rest.size();
    if (is_double_dot_segment(segment)) {
      if (!path.empty()) path.pop_back();
      // A dot segment at the end leaves an empty last segment, as the path then ends in a slash.
      // "/a/.." drops "a", adds the empty segment and is root; "/a/." keeps "a" before it and is
      // not.
      if (at_end) path.emplace_back();
    } else if (is_single_dot_segment(segment)) {
      if (at_end) path.emplace_back();
    } else {
      // Empty segments are kept, so "//" yields two of them and is refused.
      path.push_back(segment);
    }
    if (at_end) break;
    rest.remove_prefix(end + 1);
  }
  return path.size() == 1 && path.front().empty();
}

// The port as it ends the canonical address: empty for 443 or no digits, else ":" and the number.
std::optional<std::string> port_suffix(std::string_view digits) {
  std::uint32_t value = 0;
  for (char c : digits) {
    if (!is_ascii_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Tested after each digit, so value cannot overflow however long the text is. Leading zeros do
    // no harm: "00443" gives 443 and so an empty suffix.
    if (value > kMaxPort) return std::nullopt;
  }
  if (digits.empty() || value == kHttpsDefaultPort) return std::string();
  return ":" + std::to_string(value);
}

// IPv6 address parser, step for step as the standard writes it.
std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input) {
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  // Once "::" is seen, this holds the index just after the one zero piece counted for it; for
  // "::1" it is 1. It also marks that a second "::" must be refused.
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  const auto end = input.size();
  if (!input.empty() && input[0] == ':') {
    if (input.size() < 2 || input[1] != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (p < end) {
    if (piece == 8) return std::nullopt;
    if (input[p] == ':') {
      if (compress) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    std::uint32_t value = 0;
    std::size_t length = 0;
    // At most four hex digits make a piece; a fifth is neither "." nor ":" and is refused below.
    while (length < 4 && p < end && hex_value(input[p])) {
      value = value * 16 + static_cast<std::uint32_t>(*hex_value(input[p]));
      ++p;
      ++length;
    }
    if (p < end && input[p] == '.') {
      if (length == 0) return std::nullopt;
      // The digits just read as hex were the first decimal number of an embedded IPv4 address, so
      // they are read again.
      p -= length;
      // The IPv4 part fills two pieces, so it can start at piece 6 at the latest.
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (p < end) {
        if (numbers_seen > 0) {
          if (input[p] != '.' || numbers_seen >= 4) return std::nullopt;
          ++p;
        }
        if (p >= end || !is_ascii_digit(input[p])) return std::nullopt;
        std::optional<std::uint32_t> v4;
        while (p < end && is_ascii_digit(input[p])) {
          const auto digit = static_cast<std::uint32_t>(input[p] - '0');
          if (!v4) {
            v4 = digit;
          } else if (*v4 == 0) {
            // A further digit after a zero means a leading zero: "0" passes, "01" does not.
            return std::nullopt;
          } else {
            v4 = *v4 * 10 + digit;
          }
          if (*v4 > 255) return std::nullopt;
          ++p;
        }
        // Two decimal numbers share one piece: 192 and 168 give 192 * 256 + 168 = 49320, which is
        // c0a8 in hex.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *v4);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (p < end && input[p] == ':') {
      ++p;
      // A single colon may not end the address. In "1::" the second colon is still unread here,
      // and the next round takes it as the compression.
      if (p >= end) return std::nullopt;
    } else if (p < end) {
      return std::nullopt;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress) {
    // The pieces read after "::" move to the end, leaving zeros in the gap. For "2001:db8::1",
    // compress is 3 and piece is 4, so one swap carries the 1 from index 3 to index 7.
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

// Lowercase hex pieces; the first longest run of two or more zero pieces becomes "::".
std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
  std::optional<std::size_t> compress;
  // Starting at 1 keeps a lone zero piece from being shortened, and the strict comparison below
  // keeps the first of two equally long runs.
  std::size_t best = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t run = 0;
    while (i + run < 8 && address[i + run] == 0) ++run;
    if (run > best) {
      best = run;
      compress = i;
    }
    i += run > 0 ? run : 1;
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore_zero = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    if (compress == i) {
      // The piece before has already written its colon, so one more completes the "::"; at the
      // very start both are missing.
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    std::string piece;
    // The test for an empty piece lets a zero value still write one "0".
    for (std::uint16_t v = address[i]; v > 0 || piece.empty(); v = static_cast<std::uint16_t>(v >> 4)) {
      piece.insert(piece.begin(), kDigits[v & 0xF]);
    }
    out += piece;
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// Decimal, "0x" hex or leading-zero octal; values past 2^32 are held at 2^32 + 1, which every caller refuses.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  std::uint64_t radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    // A bare "0x" leaves no digits and comes out as 0.
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  constexpr std::uint64_t kTooLarge = (1ull << 32) + 1;
  std::uint64_t value = 0;
  for (char c : input) {
    const auto digit = hex_value(c);
    if (!digit || static_cast<std::uint64_t>(*digit) >= radix) return std::nullopt;
    // Capping at every digit prevents wrap-around on long input, since the cap times 16 plus 15
    // still fits in 64 bits.
    value = std::min(value * radix + static_cast<std::uint64_t>(*digit), kTooLarge);
  }
  return value;
}

// There is at least one part, even for empty text, so callers may use back() at once. "a." gives
// "a" and an empty part.
std::vector<std::string_view> split_on_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto dot = text.find('.');
    parts.push_back(text.substr(0, dot));
    if (dot == std::string_view::npos) return parts;
    text.remove_prefix(dot + 1);
  }
}

// A domain for which this is true must parse as IPv4 or be refused, so "1.2.3.4.5" and
// "example.09" never pass as names. One trailing dot is ignored.
bool ends_in_a_number(std::string_view domain) {
  auto parts = split_on_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  bool all_digits = !last.empty();
  for (char c : last) all_digits = all_digits && is_ascii_digit(c);
  // Plain digits are tested separately because "09" is not a valid octal number but still has to
  // count as a number.
  return all_digits || parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view domain) {
  auto parts = split_on_dots(domain);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // The last number fills all the bytes that the others leave. "10.1" has two numbers, so the
  // limit is 1 << 24 and the address is 1 + (10 << 24), written as 10.0.0.1.
  const std::uint64_t limit = 1ull << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!out.empty()) out += '.';
    out += std::to_string((address >> shift) & 0xFF);
  }
  return out;
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    // A "%" without two hex digits stays as it is. Decoding runs once only: "%2541" becomes "%41",
    // and the "%" left over makes parse_host refuse it.
    if (input[i] == '%' && i + 2 < input.size() && hex_value(input[i + 1]) && hex_value(input[i + 2])) {
      out.push_back(static_cast<char>(*hex_value(input[i + 1]) * 16 + *hex_value(input[i + 2])));
      i += 2;
    } else {
      out.push_back(input[i]);
    }
  }
  return out;
}

struct IdnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// UTS #46 as the URL standard sets it: CheckBidi and CheckJoiners on, nontransitional, STD3 rules off. Hyphen
// placement and DNS lengths are not checked (CheckHyphens and VerifyDnsLength are off).
const UIDNA* url_standard_idna() {
  // Opened on first use and shared from then on. A failed opening is not retried, so hosts that
  // need IDNA stay refused for the life of the process.
  static const std::unique_ptr<UIDNA, IdnaCloser> idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* opened = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                        UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                    &status);
    return std::unique_ptr<UIDNA, IdnaCloser>(U_SUCCESS(status) ? opened : nullptr);
  }();
  return idna.get();
}

// These bits are masked out of ICU's result, while any other error refuses the name. The plain
// ASCII route in domain_to_ascii does not check these points either, so both routes accept the
// same label shapes.
constexpr std::uint32_t kIgnoredIdnaErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                             UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                             UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

std::optional<std::string> unicode_to_ascii(const std::string& domain) {
  const UIDNA* idna = url_standard_idna();
  if (!idna) return std::nullopt;
  // A first guess at the size; if it is too small, ICU reports the length needed and the second
  // attempt uses exactly that.
  std::string out(domain.size() * 4 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const std::int32_t written =
        uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<std::int32_t>(domain.size()), out.data(),
                               static_cast<std::int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(written), '\0');
      continue;
    }
    if (U_FAILURE(status) || (info.errors & ~kIgnoredIdnaErrors) != 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(written));
    return out;
  }
  return std::nullopt;
}

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::optional<std::string> domain_to_ascii(const std::string& domain) {
  // The standard decodes ill-formed UTF-8 as U+FFFD, which UTS #46 refuses.
  if (!is_valid_utf8(domain)) return std::nullopt;
  // A label starting with "xn--" is ASCII but holds Punycode, which has to be validated, so it
  // takes the ICU route too.
  bool has_ace_label = false;
  for (auto label : split_on_dots(domain)) {
    has_ace_label = has_ace_label || equals_ignoring_ascii_case(label.substr(0, 4), "xn--");
  }
  std::optional<std::string> ascii;
  // For other ASCII names the mapping comes down to lower case, so ICU is not needed.
  if (is_ascii(domain) && !has_ace_label) {
    ascii = domain;
    for (char& c : *ascii) c = ascii_lower(c);
  } else {
    ascii = unicode_to_ascii(domain);
  }
  // A name can turn empty in the mapping, for example when it held nothing but soft hyphens.
  if (!ascii || ascii->empty()) return std::nullopt;
  return ascii;
}

bool is_forbidden_domain_code_point(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u <= 0x1F || u == 0x7F) return true;
  switch (c) {
    case ' ':
    case '#':
    case '%':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

std::optional<std::string> parse_host(std::string_view input) {
  if (input.empty()) return std::nullopt;
  if (input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return serialize_ipv6(*address);
  }
  auto ascii = domain_to_ascii(percent_decode(input));
  if (!ascii) return std::nullopt;
  // Checked on the result, because decoding and mapping can both bring in such characters: "a%2Fb"
  // has become "a/b" by now.
  for (char c : *ascii) {
    if (is_forbidden_domain_code_point(c)) return std::nullopt;
  }
  // Runs after the mapping, so full-width digits are ASCII here and are read as an IPv4 address as
  // well.
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

}  // namespace

std::optional<std::string> normalize_backend_url(std::string_view text) {
  // Length and white space are judged on the text as given, before anything is stripped from it.
  const auto units = utf16_length_without_white_space(text);
  if (!units || *units < 1 || *units > kMaxBackendUrlUnits) return std::nullopt;
  if (text.find_first_of("?#") != std::string_view::npos) return std::nullopt;

  std::string_view rest = strip_c0_controls_and_spaces(text);
  const auto colon = rest.find(':');
  if (colon == std::string_view::npos || !has_https_scheme(rest.substr(0, colon))) return std::nullopt;
  rest.remove_prefix(colon + 1);
  while (!rest.empty() && is_slash(rest.front())) rest.remove_prefix(1);

  std::size_t authority_end = 0;
  while (authority_end < rest.size() && !is_slash(rest[authority_end])) ++authority_end;
  std::string_view authority = rest.substr(0, authority_end);
  const std::string_view path = rest.substr(authority_end);

  // Everything before the last "@" is user name and password; both must be empty.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    if (!userinfo.empty() && userinfo != ":") return std::nullopt;
    authority.remove_prefix(at + 1);
  }

  std::size_t host_end = 0;
  // Colons inside brackets belong to an IPv6 address and do not start the port: "[::1]:8443"
  // splits into "[::1]" and "8443".
  bool inside_brackets = false;
  for (; host_end < authority.size(); ++host_end) {
    const char c = authority[host_end];
    if (c == ':' && !inside_brackets) break;
    if (c == '[') inside_brackets = true;
    if (c == ']') inside_brackets = false;
  }
  const std::string_view host_text = authority.substr(0, host_end);
  // A colon with nothing after it counts as no port.
  const auto port = host_end < authority.size() ? port_suffix(authority.substr(host_end + 1)) : std::string();
  if (!port) return std::nullopt;

  auto host = parse_host(host_text);
  if (!host || !path_is_root(path)) return std::nullopt;
  std::string canonical = "https://" + *host + *port;
  // Punycode can make the host longer than the text was; a result over the limit would be refused by every
  // later check of the stored address.
  if (canonical.size() > kMaxBackendUrlUnits) return std::nullopt;
  return canonical;
}

bool is_canonical_backend_url(std::string_view text) {
  auto canonical = normalize_backend_url(text);
  return canonical && *canonical == text;
}

}  // namespace cva
