/*
 * Writes the text of a desktop launcher and reads the program back out of such a text. Writing
 * quotes the Exec argument first and then applies the string escapes; reading undoes the two in
 * the opposite order, and both sides must change together.
 */
#include "os/desktop_entry.h"

#include <algorithm>

#include "core/unicode_text.h"

namespace cva {
namespace {

constexpr std::string_view kGroup = "[Desktop Entry]";

// Control characters are refused because a line break in a value would start a new key in the
// entry.
bool is_one_line(std::string_view text) {
  return is_valid_utf8(text) && std::none_of(text.begin(), text.end(), [](char c) {
           return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
         });
}

// A string value: a backslash and a leading space are escaped.
std::string escape_string(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\') {
      out += "\\\\";
    } else if (i == 0 && value[i] == ' ') {
      out += "\\s";
    } else {
      out += value[i];
    }
  }
  return out;
}

std::string unescape_string(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A lone backslash at the very end is kept as it is.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    switch (value[++i]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      default: out += value[i];
    }
  }
  return out;
}

// One argument of Exec, double-quoted so that no character of the path is taken as a field code or a
// separator; the quoting's own escapes come before the string escapes.
std::string quote_argument(std::string_view argument) {
  // The path `/opt/a$b` becomes `"/opt/a\$b"` here, and `escape_string` then makes it
  // `"/opt/a\\$b"` in the file. A percent sign is doubled, since a single one begins a field code.
  std::string out = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
    if (c == '%') out += '%';
  }
  return out + "\"";
}

std::string first_argument(std::string_view command) {
  std::string out;
  std::size_t i = 0;
  while (i < command.size() && command[i] == ' ') ++i;
  const bool quoted = i < command.size() && command[i] == '"';
  if (quoted) ++i;
  // A quoted argument runs to its closing quote, or to the end of the text if there is none; an
  // unquoted one stops at the first space.
  for (; i < command.size(); ++i) {
    const char c = command[i];
    if (quoted && c == '"') break;
    if (!quoted && c == ' ') break;
    if (quoted && c == '\\' && i + 1 < command.size()) {
      out += command[++i];
      continue;
    }
    if (c == '%' && i + 1 < command.size() && command[i + 1] == '%') ++i;
    out += c;
  }
  return out;
}

}  // namespace

std::optional<std::string> desktop_entry_text(const DesktopEntry& entry) {
  const std::string program = entry.program.string();
  const std::string folder = entry.working_folder.string();
  const std::string icon = entry.icon.string();
  for (std::string_view value : {std::string_view(entry.name), std::string_view(program), std::string_view(folder),
                                 std::string_view(icon), std::string_view(entry.window_class)}) {
    if (!is_one_line(value)) return std::nullopt;
  }
  std::string text(kGroup);
  text += "\nType=Application\nVersion=1.5\n";
  text += "Name=" + escape_string(entry.name) + "\n";
  text += "Comment=" + escape_string(entry.name) + "\n";
  text += "Exec=" + escape_string(quote_argument(program)) + "\n";
  text += "Path=" + escape_string(folder) + "\n";
  text += "Icon=" + escape_string(icon) + "\n";
  text += "Terminal=false\n";
  text += "StartupWMClass=" + escape_string(entry.window_class) + "\n";
  return text;
}

std::optional<std::filesystem::path> desktop_entry_program(std::string_view text) {
  bool in_group = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with('[')) {
      // Any other header ends the group, so the Exec of an action group is not taken for the
      // program.
      in_group = line == kGroup;
      continue;
    }
    if (!in_group || !line.starts_with("Exec")) continue;
    std::string_view rest = line.substr(4);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    // Only spaces may stand between the key and "=", which rules out longer keys that merely begin
    // with "Exec".
    if (!rest.starts_with('=')) continue;
    rest.remove_prefix(1);
    std::string program = first_argument(unescape_string(rest));
    // The first Exec decides: if it is empty, no later one is tried.
    if (program.empty()) return std::nullopt;
    return std::filesystem::path(program);
  }
  return std::nullopt;
}

}  // namespace cva
