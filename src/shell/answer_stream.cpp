/*
 * Wraps a block of bytes in a GIO input stream that hands it out in pieces of limited size.
 * answer_stream_new moves the bytes into the stream, reads advance one shared position, and
 * finalising wipes and frees them. The asynchronous read reuses the synchronous one and completes
 * through a GTask.
 */
#include "shell/answer_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "commands/request_body.h"

namespace cva {
namespace {

struct AnswerStream {
  // Must stay the first member, because the casts between GInputStream and AnswerStream rely on a
  // shared address.
  GInputStream parent;
  // A pointer, because GObject allocates the instance without running C++ constructors.
  Bytes* bytes;
  gsize position;
  gsize max_read;
};

struct AnswerStreamClass {
  GInputStreamClass parent_class;
};

G_DEFINE_TYPE(AnswerStream, answer_stream, G_TYPE_INPUT_STREAM)

gssize answer_stream_read(GInputStream* stream, void* buffer, gsize count, GCancellable*, GError**) {
  auto* self = reinterpret_cast<AnswerStream*>(stream);
  const gsize left = self->bytes->size() - self->position;
  // With 9000 bytes and a limit of 4000 the reads give 4000, 4000, 1000 and then 0, which GIO
  // takes as the end. A max_read of 0 would therefore look like an empty stream.
  const gsize n = std::min({count, left, self->max_read});
  std::memcpy(buffer, self->bytes->data() + self->position, n);
  self->position += n;
  return static_cast<gssize>(n);
}

// The bytes are in memory: answer at once on the calling thread instead of GIO's default hop to a worker
// thread for every read.
void answer_stream_read_async(GInputStream* stream, void* buffer, gsize count, int, GCancellable* cancellable,
                              GAsyncReadyCallback callback, gpointer data) {
  GTask* task = g_task_new(stream, cancellable, callback, data);
  g_task_return_int(task, answer_stream_read(stream, buffer, count, cancellable, nullptr));
  // The task holds its own reference while its callback is pending.
  g_object_unref(task);
}

gssize answer_stream_read_finish(GInputStream*, GAsyncResult* result, GError** error) {
  return g_task_propagate_int(G_TASK(result), error);
}

gboolean answer_stream_close(GInputStream*, GCancellable*, GError**) {
  return TRUE;
}

void answer_stream_finalize(GObject* object) {
  Bytes* bytes = reinterpret_cast<AnswerStream*>(object)->bytes;
  // Still null if the stream goes away before answer_stream_new has filled it.
  if (bytes) wipe_bytes(*bytes);  // an answer may carry a secret
  delete bytes;
  G_OBJECT_CLASS(answer_stream_parent_class)->finalize(object);
}

void answer_stream_class_init(AnswerStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = answer_stream_finalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = answer_stream_read;
  G_INPUT_STREAM_CLASS(klass)->read_async = answer_stream_read_async;
  G_INPUT_STREAM_CLASS(klass)->read_finish = answer_stream_read_finish;
  G_INPUT_STREAM_CLASS(klass)->close_fn = answer_stream_close;
}

void answer_stream_init(AnswerStream* self) {
  self->bytes = nullptr;
  self->position = 0;
  self->max_read = kAnswerReadBytes;
}

}  // namespace

GInputStream* answer_stream_new(Bytes bytes, gsize max_read) {
  auto* self = static_cast<AnswerStream*>(g_object_new(answer_stream_get_type(), nullptr));
  self->bytes = new Bytes(std::move(bytes));
  self->max_read = max_read;
  return G_INPUT_STREAM(self);
}

}  // namespace cva
