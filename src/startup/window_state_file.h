#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "os/environment.h"

namespace cva {

inline constexpr char kWindowStateFileName[] = ".window-state.json";

// What the shell remembers of a window between runs: its size, position and maximised state.
struct WindowPlacement {
  int width = 0;
  int height = 0;
  std::optional<int> x;  // x and y are both present or both absent
  std::optional<int> y;
  bool maximized = false;
  friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

// "<roaming application data>/org.halvreth.corvaneai/.window-state.json"; nothing without a settings folder.
std::optional<std::filesystem::path> window_state_path(const EnvLookup& env);

// The placement stored for `label`; nothing when the text is not such a file or the entry is out of range.
std::optional<WindowPlacement> parse_window_state(std::string_view text, std::string_view label);

// The file's text: one entry, for `label`.
std::string window_state_text(std::string_view label, const WindowPlacement& placement);

}  // namespace cva
