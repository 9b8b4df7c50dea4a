/*
 * Checks values built into the application: the updater's key and endpoint, the addresses the view
 * may show, the default icon and the stack size of the configuration thread. The key is unwrapped
 * in two base64 steps, first the whole file and then the key line inside it, so the second step
 * depends on the text recovered by the first.
 */
#include "config/app_config.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sodium.h>

#include "config/window_icon.h"
#include "os/stack_thread.h"

namespace cva {
namespace {

TEST(AppConfig, UpdaterKeyIsAMinisignPublicKeyFile) {
  const auto settings = updater_settings();
  ASSERT_EQ(settings.pubkey.size(), 152u);
  // Base64 turns four characters into at most three bytes, so the 152 characters need no more than
  // 114 bytes and a buffer of the encoded size is enough.
  std::string text(settings.pubkey.size(), '\0');
  std::size_t length = 0;
  ASSERT_EQ(
      sodium_base642bin(reinterpret_cast<unsigned char*>(text.data()), text.size(), settings.pubkey.data(),
                        settings.pubkey.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL),
      0);
  text.resize(length);
  ASSERT_TRUE(text.starts_with("untrusted comment: ")) << text;
  // The key is on the line after the comment. Its 56 base64 characters decode to 42 bytes: a
  // 2-byte algorithm tag, an 8-byte key id and a 32-byte Ed25519 key.
  const auto key_line = text.substr(text.find('\n') + 1, 56);
  unsigned char key[42];
  ASSERT_EQ(sodium_base642bin(key, sizeof(key), key_line.data(), key_line.size(), nullptr, &length, nullptr,
                              sodium_base64_VARIANT_ORIGINAL),
            0);
  EXPECT_EQ(length, 42u);
  EXPECT_EQ(std::string_view(reinterpret_cast<char*>(key), 2), "Ed");
  ASSERT_EQ(settings.endpoints.size(), 1u);
  EXPECT_TRUE(settings.endpoints[0].starts_with("https://"));
  EXPECT_TRUE(settings.endpoints[0].ends_with("/corvane-ai/updates/latest.json"));
}

TEST(AppConfig, ViewShowsOnlyThePagesOwnAddresses) {
  struct Case {
    std::string_view uri;
    bool allowed;
  };
  constexpr Case kCases[] = {
      {"app://localhost/", true},
      {"app://localhost/index.html", true},
      {"blob:app://localhost/5f1e", true},
      {"about:blank", true},
      {"app://localhost.evil/", false},
      {"app://localhost", false},
      {"https://example.com/", false},
      {"file:///etc/passwd", false},
      {"blob:https://example.com/1", false},
      {"about:config", false},
      {"ipc://localhost/app_info", false},
      {"data:text/html,x", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(is_page_address(c.uri), c.allowed) << c.uri;
}

TEST(AppConfig, DefaultWindowIconDecodes) {
  auto icon = decode_window_icon(default_window_icon_png());
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 256);
  // Four bytes per pixel give 262'144 bytes, with no padding between rows.
  EXPECT_EQ(icon->rgba.size(), 256u * 256u * 4u);
  // The first 100 bytes still begin like a PNG but lack the image data, so decoding must report
  // failure and not a partial picture.
  EXPECT_FALSE(decode_window_icon(std::span(default_window_icon_png()).first(100)));
}

TEST(AppConfig, ConfigurationThreadHasItsLargeStack) {
  std::size_t stack = 0;
  // The attributes are read inside the new thread because pthread_self must name that thread. The
  // result is written through a reference to stack, so the thread has to be finished before the
  // comparison below.
  auto ran = run_on_thread_with_stack(kConfigurationStackBytes, [&] {
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
  });
  ASSERT_TRUE(ran);
  EXPECT_GE(stack, kConfigurationStackBytes);
}

}  // namespace
}  // namespace cva
