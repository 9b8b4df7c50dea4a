/*
 * Turns a script's bytes into a WebKit user script and adds it to a content manager, for the top
 * frame or all frames.
 */
#include "shell/page_scripts.h"

#include <string>

namespace cva {

void add_document_start_script(WebKitUserContentManager* scripts, std::span<const std::uint8_t> source,
                               ScriptFrames frames) {
  // A span promises no terminating zero, which the C call needs.
  const std::string text(source.begin(), source.end());
  WebKitUserScript* script =
      webkit_user_script_new(text.c_str(),
                             frames == ScriptFrames::All ? WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES
                                                         : WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(scripts, script);
  // The manager holds its own reference.
  webkit_user_script_unref(script);
}

}  // namespace cva
