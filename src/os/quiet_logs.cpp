#include "os/quiet_logs.h"

#include <glib.h>

namespace cva {
namespace {

GLogWriterOutput drop_unless_fatal(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
  if (level & (G_LOG_LEVEL_ERROR | G_LOG_FLAG_FATAL)) return g_log_writer_standard_streams(level, fields, count, nullptr);
  return G_LOG_WRITER_HANDLED;
}

void drop_text(const gchar*) {}

}  // namespace

void drop_library_logs() {
  // Unstructured messages reach the writer through GLib's default handler too.
  g_log_set_writer_func(drop_unless_fatal, nullptr, nullptr);
  g_set_print_handler(drop_text);
  g_set_printerr_handler(drop_text);
}

}  // namespace cva
