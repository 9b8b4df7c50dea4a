/*
 * Finds the inline scripts of a page in one forward scan, without building a document tree. At
 * each position the scan skips a comment, steps over one character, or reads a script's start tag
 * and jumps to its end tag. The returned views point into the caller's html, which must outlive
 * them.
 */
#include "inline_scripts.h"

#include <algorithm>
#include <cctype>

namespace cva::asset_tool {

namespace {

constexpr std::string_view kCommentOpen = "<!--";
constexpr std::string_view kCommentClose = "-->";
constexpr std::string_view kScriptOpen = "<script";
constexpr std::string_view kScriptClose = "</script";

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

char lower(char c) {
  // std::tolower is undefined for negative values other than EOF, so bytes above 127 must pass
  // through unsigned char.
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

bool starts_with_ignoring_case(std::string_view text, std::size_t at, std::string_view prefix) {
  // Needs at <= text.size(), or the unsigned subtraction would wrap around.
  return text.size() - at >= prefix.size() && equals_ignoring_case(text.substr(at, prefix.size()), prefix);
}

std::size_t find_ignoring_case(std::string_view text, std::string_view needle, std::size_t from) {
  for (std::size_t at = from; at + needle.size() <= text.size(); ++at) {
    if (starts_with_ignoring_case(text, at, needle)) return at;
  }
  return std::string_view::npos;
}

struct StartTag {
  std::size_t end;  // just after the closing ">"; npos when the tag never closes
  bool has_src;
};

// Reads the attributes of a start tag from just after its name, minding quoted values.
StartTag read_start_tag(std::string_view html, std::size_t at) {
  bool has_src = false;
  while (at < html.size()) {
    while (at < html.size() && (is_space(html[at]) || html[at] == '/')) ++at;
    if (at >= html.size()) break;
    if (html[at] == '>') return {at + 1, has_src};
    const std::size_t name_start = at;
    // An "=" in first position belongs to the name, so the loop consumes at least one character
    // here and the outer loop moves on. Thus "=src" is a name of its own and does not count as
    // src.
    while (at < html.size() && !is_space(html[at]) && html[at] != '/' && html[at] != '>' &&
           (html[at] != '=' || at == name_start)) {
      ++at;
    }
    if (equals_ignoring_case(html.substr(name_start, at - name_start), "src")) has_src = true;
    while (at < html.size() && is_space(html[at])) ++at;
    // An attribute without a value ends here, and the character just reached starts the next
    // round.
    if (at >= html.size() || html[at] != '=') continue;
    ++at;
    while (at < html.size() && is_space(html[at])) ++at;
    if (at < html.size() && (html[at] == '"' || html[at] == '\'')) {
      // A ">" between quotes does not end the tag: in <script data-a="x>y" src=/a.js> the search
      // lands after the second quote, and src is still seen. An unclosed quote runs to the end of
      // the text, so the tag is reported as never closing.
      const std::size_t close = html.find(html[at], at + 1);
      at = close == std::string_view::npos ? html.size() : close + 1;
    } else {
      while (at < html.size() && !is_space(html[at]) && html[at] != '>') ++at;
    }
  }
  return {std::string_view::npos, has_src};
}

}  // namespace

std::vector<std::string_view> inline_scripts(std::string_view html) {
  std::vector<std::string_view> scripts;
  std::size_t at = 0;
  while (at < html.size()) {
    if (html.compare(at, kCommentOpen.size(), kCommentOpen) == 0) {
      const std::size_t close = html.find(kCommentClose, at + kCommentOpen.size());
      if (close == std::string_view::npos) break;
      at = close + kCommentClose.size();
      continue;
    }
    const std::size_t after_name = at + kScriptOpen.size();
    // The character after the name must end it, so "<scripture>" is passed over.
    if (!starts_with_ignoring_case(html, at, kScriptOpen) ||
        (after_name < html.size() && !is_space(html[after_name]) && html[after_name] != '>' &&
         html[after_name] != '/')) {
      ++at;
      continue;
    }
    const StartTag tag = read_start_tag(html, after_name);
    if (tag.end == std::string_view::npos) break;
    std::size_t close = find_ignoring_case(html, kScriptClose, tag.end);
    // A script without an end tag reaches to the end of the page.
    if (close == std::string_view::npos) close = html.size();
    if (!tag.has_src) scripts.push_back(html.substr(tag.end, close - tag.end));
    // Resuming at "</script" is enough, since its slash keeps it from matching "<script". The body
    // has been jumped over, so a "<!--" inside a script is never taken for a page comment.
    at = close;
  }
  return scripts;
}

}  // namespace cva::asset_tool
