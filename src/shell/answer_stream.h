#pragma once

#include <gio/gio.h>

#include "core/util.h"

namespace cva {

// WebKit moves an answer body to the web process one read at a time, and a piece over 4 KiB travels through a
// newly made shared-memory file. Reads of at most this many bytes keep every piece under that limit, which
// is markedly faster for large answers (bench/ipc_bench.cpp).
inline constexpr gsize kAnswerReadBytes = 4000;

// An input stream over `bytes` that answers each read with at most `max_read` bytes. Caller owns the result.
GInputStream* answer_stream_new(Bytes bytes, gsize max_read = kAnswerReadBytes);

}  // namespace cva
