#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <span>

namespace cva {

// Embedded at build time: src/shell/transport.js and web/shell-guard/shortcut-guard.js.
std::span<const std::uint8_t> transport_script();
std::span<const std::uint8_t> shortcut_guard_script();

enum class ScriptFrames { TopOnly, All };

// Adds `source` to run at document start, before any script of the page.
void add_document_start_script(WebKitUserContentManager* scripts, std::span<const std::uint8_t> source,
                               ScriptFrames frames);

}  // namespace cva
