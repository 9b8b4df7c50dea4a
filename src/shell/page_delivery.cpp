/*
 * Sends messages and replies to the page through one queue, in the order they were posted. Both
 * entry points append an item and pump; each message starts an asynchronous script call whose
 * completion pumps again, so a reply held back by running calls goes out when the last of them
 * ends. Each pending call shares ownership of the queue, so a late completion still finds it after
 * the PageDelivery is gone.
 */
#include "shell/page_delivery.h"

namespace cva {
namespace {

// The message travels as an argument, never as script text.
constexpr char kDeliverBody[] = "window.__CVA_IPC__.__deliver(id, JSON.parse(message));";

}  // namespace

PageDelivery::PageDelivery(WebKitWebView* view)
    : queue_(std::make_shared<Queue>(view)),
      load_changed_(view, "load-changed", &PageDelivery::on_load_changed, queue_.get()) {}

void PageDelivery::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer queue) {
  if (event == WEBKIT_LOAD_COMMITTED) ++static_cast<Queue*>(queue)->page;
}

void PageDelivery::deliver(std::uint64_t page, std::uint64_t channel_id, std::string message_json) {
  if (page != queue_->page) return;
  queue_->items.push_back({channel_id, std::move(message_json), {}});
  pump(queue_);
}

void PageDelivery::finish(std::function<void()> reply) {
  queue_->items.push_back({0, {}, std::move(reply)});
  pump(queue_);
}

void PageDelivery::pump(const std::shared_ptr<Queue>& queue) {
  while (!queue->items.empty()) {
    Item& item = queue->items.front();
    if (item.reply) {
      // With two calls running, the reply stays at the front while the count goes 2, 1, 0;
      // on_message_done then gets here again.
      if (queue->messages_running > 0) return;
      // Taken off the queue before it runs, because a reply that posts again re-enters this loop
      // and must not find itself at the front.
      auto reply = std::move(item.reply);
      queue->items.pop_front();
      reply();
      continue;
    }
    auto view = queue->view.get();
    if (view) {
      GVariantDict arguments;
      g_variant_dict_init(&arguments, nullptr);
      g_variant_dict_insert_value(&arguments, "id",
                                  g_variant_new_double(static_cast<double>(item.channel_id)));
      g_variant_dict_insert_value(&arguments, "message", g_variant_new_string(item.message_json.c_str()));
      ++queue->messages_running;
      webkit_web_view_call_async_javascript_function(
          view.get(), kDeliverBody, -1, g_variant_dict_end(&arguments), nullptr, nullptr, nullptr,
          &PageDelivery::on_message_done, new std::shared_ptr<Queue>(queue));
    }
    queue->items.pop_front();
  }
}

void PageDelivery::on_message_done(GObject* view, GAsyncResult* result, gpointer data) {
  // Takes back the reference allocated for this call in pump, on success and failure alike.
  std::unique_ptr<std::shared_ptr<Queue>> queue(static_cast<std::shared_ptr<Queue>*>(data));
  // A page that has no transport (reloading, say) loses the message; the reply still goes.
  GErrorOwner error;
  if (auto* value =
          webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, error.out())) {
    g_object_unref(value);
  }
  --(*queue)->messages_running;
  pump(*queue);
}

}  // namespace cva
