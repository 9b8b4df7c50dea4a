// Its own executable: it replaces the global deallocation functions to look into every block the store's
// reading frees.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "protect/hidden.h"
#include "protect/protected_file.h"
#include "session/session_store.h"
#include "support/test_support.h"

namespace {

constexpr char kMarker[] = "freed-memory-marker-7f3a";
std::atomic<bool> g_watching{false};
std::atomic<int> g_blocks_with_marker{0};

void inspect_and_free(void* block) {
  if (block && g_watching.load()) {
    const auto* bytes = static_cast<const char*>(block);
    const std::size_t size = malloc_usable_size(block);
    if (std::search(bytes, bytes + size, kMarker, kMarker + sizeof(kMarker) - 1) != bytes + size) {
      ++g_blocks_with_marker;
    }
  }
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* block) noexcept { inspect_and_free(block); }
void operator delete[](void* block) noexcept { inspect_and_free(block); }
void operator delete(void* block, std::size_t) noexcept { inspect_and_free(block); }
void operator delete[](void* block, std::size_t) noexcept { inspect_and_free(block); }

namespace cva {
namespace {

TEST(SessionStoreReading, LeavesNoValueInFreedMemory) {
  test::TempDir dir;
  const std::filesystem::path user = dir.path() / "user";
  KeySource keys = make_key_file_source({user, std::nullopt});
  // Long enough to outgrow any buffer kept inside an object, so every copy lands on the heap.
  std::string token;
  while (token.size() < 64 * 1024) token += kMarker;
  SessionStore store{user / "store", {}};
  store.entries.emplace("sb-auth-token", SecretString(token));
  store.entries.emplace("escaped", SecretString(std::string("\x01\"\\") + kMarker));
  ASSERT_TRUE(write_session_store(store, keys));
  std::fill(token.begin(), token.end(), '\0');

  g_watching = true;
  {
    const SessionEntries read = load_session_store(store.path, keys);
    EXPECT_EQ(read.size(), 2u);
    // Compared in place: a text built here would be freed while watched.
    const std::string_view escaped = read.at("escaped").view();
    EXPECT_TRUE(escaped.starts_with("\x01\"\\") && escaped.substr(3) == kMarker);
  }
  g_watching = false;
  EXPECT_EQ(g_blocks_with_marker.load(), 0);
}

}  // namespace
}  // namespace cva
