/*
 * Answers the three commands the shell handles itself: setting the window title, and adding or
 * removing an event listener. Any other name returns false before an argument is read, so the
 * caller can offer the request to the next answerer. Listeners are kept in a map under ids that
 * count up from 1 and are returned to the page.
 */
#include "shell/shell_commands.h"

#include <algorithm>

#include "commands/command_args.h"
#include "shell/main_window.h"

namespace cva {
namespace {

constexpr std::size_t kMaxTitleBytes = 1024;
constexpr std::size_t kMaxEventNameBytes = 128;

// Event names as the page's shell interface writes them: letters, digits and - / : _.
bool is_event_name(std::string_view name) {
  return !name.empty() && name.size() <= kMaxEventNameBytes &&
         std::all_of(name.begin(), name.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '/' || c == ':' || c == '_';
         });
}

}  // namespace

bool ShellCommands::answer(CommandRequest& request, MainWindow& window) {
  const std::string_view name = request.name;
  if (name != "plugin:window|set_title" && name != "plugin:event|listen" && name != "plugin:event|unlisten") {
    return false;
  }
  ArgReader reader(request, main_);
  if (name == "plugin:window|set_title") {
    auto title = reader.string("title");
    // Counts bytes, not characters: 400 characters of three bytes each make 1200 and are refused.
    if (!reader.failed() && title.size() > kMaxTitleBytes) {
      request.reply.send(CommandReply::failure("title too long for command plugin:window|set_title"));
      return true;
    }
    if (!reader.failed()) {
      window.set_title(title);
      request.reply.send(CommandReply::json(nullptr));
    }
  } else if (name == "plugin:event|listen") {
    auto event = reader.string("event");
    auto channel = reader.channel("handler");
    if (!reader.failed() && !is_event_name(event)) {
      request.reply.send(CommandReply::failure("invalid event name for command plugin:event|listen"));
      return true;
    }
    if (!reader.failed()) {
      const auto id = next_listener_id_++;
      listeners_.emplace(id, Listener{event, channel});
      request.reply.send(CommandReply::json(id));
    }
  } else {
    auto event = reader.string("event");
    auto id = reader.integer<std::uint32_t>("eventId");
    if (!reader.failed()) {
      auto it = listeners_.find(id);
      // Id and event must both match: if 5 was given for "a", removing 5 as "b" leaves it in
      // place. The reply is null either way, so a repeated removal does no harm.
      if (it != listeners_.end() && it->second.event == event) listeners_.erase(it);
      request.reply.send(CommandReply::json(nullptr));
    }
  }
  // The refusals above return early, so the request is not answered twice.
  if (reader.failed()) request.reply.send(CommandReply::failure(*reader.refusal()));
  return true;
}

}  // namespace cva
