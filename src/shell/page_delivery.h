#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "os/glib_handles.h"

namespace cva {

// What the host sends to the page, kept in the order it was posted on the main thread: channel messages,
// each a call of the page's `__deliver` with the message as an argument, and replies that finish an ipc
// request. A reply waits until the page has run every message before it, so a command's progress always
// arrives before its result.
class PageDelivery {
 public:
  explicit PageDelivery(WebKitWebView* view);

  // Counts the documents the view has shown; a reloaded page numbers its channels afresh.
  std::uint64_t current_page() const { return queue_->page; }

  // `message_json` is one JSON value as text, for a channel of the document `page`. Dropped once the view
  // is gone or shows another document, whose channel of the same id is not the one meant.
  void deliver(std::uint64_t page, std::uint64_t channel_id, std::string message_json);
  void finish(std::function<void()> reply);

 private:
  struct Item {
    std::uint64_t channel_id = 0;
    std::string message_json;
    std::function<void()> reply;  // set for a reply, empty for a message
  };
  struct Queue {
    explicit Queue(WebKitWebView* web_view) : view(web_view) {}
    GWeak<WebKitWebView> view;
    std::deque<Item> items;
    int messages_running = 0;
    std::uint64_t page = 0;
  };

  static void pump(const std::shared_ptr<Queue>& queue);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer queue);
  static void on_message_done(GObject* view, GAsyncResult* result, gpointer queue);

  std::shared_ptr<Queue> queue_;
  SignalConnection load_changed_;
};

}  // namespace cva
