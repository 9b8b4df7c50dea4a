// Its own executable: it replaces the global deallocation functions to look into every block that the store's
// reading, and a session call from body to answer, free.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "commands/commands.h"
#include "commands/request_body.h"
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

// One call through the transport's steps: the body read in pieces and parsed, the command run on a worker, the
// answer made into text; every buffer of the call is released before this returns, except the text.
Bytes answer_call(CommandContext& ctx, QueuedMainThread& main, const std::string& name, const SecretBytes& body,
                  bool declare_length) {
  std::size_t offset = 0;
  auto read = [&](std::span<std::uint8_t> into) -> std::ptrdiff_t {
    const std::size_t n = std::min({into.size(), body.size() - offset, std::size_t{4096}});
    std::memcpy(into.data(), body.data() + offset, n);
    offset += n;
    return static_cast<std::ptrdiff_t>(n);
  };
  auto bytes = read_request_body(declare_length ? std::optional<std::uint64_t>(body.size()) : std::nullopt, read);
  if (!bytes) return {};
  auto args = parse_json_object(*bytes);
  wipe_bytes(*bytes);
  if (!args) return {};
  std::optional<CommandReply> reply;
  {
    CommandRequest request{name, std::move(*args), std::nullopt, {},
                           ReplyChannel(main, [&reply](CommandReply r) { reply = std::move(r); })};
    if (!invoke_handler(ctx, request)) return {};
  }
  while (!reply) main.drain_waiting(std::chrono::milliseconds(10));
  return take_json_text(reply->value);
}

bool holds_marker(const Bytes& text) {
  return std::search(text.begin(), text.end(), kMarker, kMarker + sizeof(kMarker) - 1) != text.end();
}

TEST(SessionCall, LeavesNoValueInFreedMemoryFromBodyToAnswer) {
  test::TempDir dir;
  AppState state;
  QueuedMainThread main;
  WorkerPool workers(2);
  CommandContext ctx{state, main, workers, test::fake_environment({{"XDG_DATA_HOME", dir.path().string()}})};
  ctx.key_source = make_key_file_source;
  // Built in wiped storage: a block freed unwiped here could be handed out again, stale marker and all.
  SecretString set_text(std::string_view(R"({"key":"sb-auth-token","value":")"));
  while (set_text.size() < 64 * 1024) set_text.append(kMarker);
  set_text.append(R"("})");
  const SecretBytes& set_body = set_text.bytes();
  const SecretBytes get_body(as_bytes(std::string_view(R"({"key":"sb-auth-token"})")));
  // The first call loads the store and its key, which stay for the process; only calls are watched.
  ASSERT_FALSE(answer_call(ctx, main, "session_get", get_body, true).empty());

  for (const bool declared : {true, false}) {
    g_watching = true;
    {
      Bytes set_answer = answer_call(ctx, main, "session_set", set_body, declared);
      EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(set_answer.data()), set_answer.size()), "null");
      Bytes get_answer = answer_call(ctx, main, "session_get", get_body, declared);
      EXPECT_TRUE(holds_marker(get_answer));
      wipe_bytes(get_answer);
    }
    g_watching = false;
    EXPECT_EQ(g_blocks_with_marker.load(), 0) << (declared ? "declared length" : "undeclared length");
  }
}

}  // namespace
}  // namespace cva
