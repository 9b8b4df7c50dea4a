/*
 * Turns stored Brotli streams back into file bytes and collects the script hashes for a page. A
 * lookup goes from path to entry, from entry to its slice of the shared streams, and from there
 * through the decoder; a failure at any of these steps comes out as an empty optional. The store
 * holds only views, so the data behind it must outlive it.
 */
#include "config/asset_store.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace cva {

namespace {

// The decoder is fed and drained in steps of this size.
constexpr std::size_t kDecodeStepBytes = 4096;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

// A stream decodes only when it ends exactly where the stored bytes end.
std::optional<Bytes> decompress(std::span<const std::uint8_t> stream) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;
  Bytes plain;
  plain.reserve(stream.size());
  std::uint8_t step[kDecodeStepBytes];
  std::size_t consumed = 0;
  for (;;) {
    // Becomes zero once all input is taken, while the decoder may still have output to drain.
    std::size_t available_in = std::min(kDecodeStepBytes, stream.size() - consumed);
    const std::uint8_t* next_in = stream.data() + consumed;
    std::size_t available_out = sizeof step;
    std::uint8_t* next_out = step;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                                     &available_out, &next_out, nullptr);
    consumed = static_cast<std::size_t>(next_in - stream.data());
    plain.insert(plain.end(), step, next_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (consumed != stream.size()) return std::nullopt;
        return plain;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // With no input left to give, a cut-off or empty stream ends here instead of looping
        // forever.
        if (consumed == stream.size()) return std::nullopt;
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

}  // namespace

std::optional<Bytes> AssetStore::get(std::string_view path) const {
  const AssetEntry* entry = find(path);
  if (!entry) return std::nullopt;
  return plain_bytes(*entry);
}

std::optional<Bytes> AssetStore::plain_bytes(const AssetEntry& entry) const {
  return decompress(stored_stream(entry));
}

std::span<const std::uint8_t> AssetStore::stored_stream(const AssetEntry& entry) const {
  // The length is compared with what remains after the offset, as adding the two could wrap. With
  // 100 bytes, offset 90 and length 20 fail because 20 > 10.
  if (entry.stream_offset > streams_.size() || entry.stream_length > streams_.size() - entry.stream_offset) {
    return {};
  }
  return streams_.subspan(entry.stream_offset, entry.stream_length);
}

std::vector<std::string_view> AssetStore::policy_hashes(std::string_view page_path) const {
  std::vector<std::string_view> hashes(script_hashes_.begin(), script_hashes_.end());
  // A page without an entry of its own gets just the shared file hashes.
  if (const PageScriptHashes* page = pages_.find(page_path)) {
    hashes.insert(hashes.end(), page->hashes.begin(), page->hashes.end());
  }
  return hashes;
}

}  // namespace cva
