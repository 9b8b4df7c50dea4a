/*
 * Tests the embedded asset store from lookup to answer: finding a path, decoding its Brotli
 * stream, choosing a fallback page, and building the content type and security policy that go with
 * it. Most tests use the generated fixture store; the stream tests build a store of one entry over
 * bytes they control, so that damaged data can be reached through an otherwise valid lookup.
 */
#include "config/asset_store.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/asset_store_serve.h"
#include "config/content_security_policy.h"
#include "support/asset_store_checks.h"

namespace cva {

// The fixture page of tests/fixtures/assets, embedded by the same generator as the application's page.
const AssetStore& fixture_assets();

namespace {

constexpr std::string_view kMainScript = "/assets/index-Fx7aB2cD.js";
// sha256 of the inline script of about.html, computed with `openssl dgst -sha256 -binary | base64`.
constexpr std::string_view kAboutInlineHash = "'sha256-vDs9eaq/kSD6qldriu6hro72M7M1yfLuBbRrZL4/IiQ='";

TEST(FixtureAssetStore, HoldsEveryFileOfTheFolderUnchanged) {
  test::expect_store_matches_folder(fixture_assets(), CVA_FIXTURE_ASSETS_DIR);
}

TEST(FixtureAssetStore, HasOneScriptHashPerScriptFile) {
  test::expect_script_hashes_match_scripts(fixture_assets());
}

TEST(FixtureAssetStore, FindsOnlyTheExactPath) {
  const AssetStore& store = fixture_assets();
  ASSERT_NE(store.find(kMainScript), nullptr);
  // A hash lookup lands on some slot even for a path the store does not hold, so find must also
  // compare the whole path. These differ from a real one in case, a slash, or one character more
  // or less.
  for (std::string_view near :
       {"/ASSETS/index-Fx7aB2cD.js", "/assets/index-fx7aB2cD.js", "/assets/index-Fx7aB2cD.JS",
        "/assets/index-Fx7aB2cD.js/", "/assets/index-Fx7aB2cD.jsx", "/assets/index-Fx7aB2cD.js ",
        "assets/index-Fx7aB2cD.js", "/assets/index-Fx7aB2cD.j", ""}) {
    EXPECT_EQ(store.find(near), nullptr) << near;
    EXPECT_FALSE(store.get(near)) << near;
  }
}

TEST(FixtureAssetStore, IdenticalFilesShareOneStoredStream) {
  const AssetStore& store = fixture_assets();
  const AssetEntry* first = store.find("/assets/classDiagram-Ab12Cd34.js");
  const AssetEntry* second = store.find("/assets/classDiagram-v2-Ef56Gh78.js");
  ASSERT_TRUE(first && second);
  // Equal addresses prove that one stored copy serves both paths; equal contents alone would also
  // pass with two copies.
  EXPECT_EQ(store.stored_stream(*first).data(), store.stored_stream(*second).data());
  EXPECT_EQ(store.stored_stream(*first).size(), store.stored_stream(*second).size());
  EXPECT_EQ(store.plain_bytes(*first), store.plain_bytes(*second));
  EXPECT_NE(store.stored_stream(*first).data(), store.stored_stream(*store.find(kMainScript)).data());
}

TEST(FixtureAssetStore, PolicyHashesAddOnlyThePagesOwnInlineScripts) {
  const AssetStore& store = fixture_assets();
  // The comparison is ordered: the hashes of the script files come first, and a page's inline
  // hashes follow them.
  std::vector<std::string_view> expected(store.script_hashes().begin(), store.script_hashes().end());
  EXPECT_EQ(store.policy_hashes("/index.html"), expected);
  EXPECT_EQ(store.policy_hashes("/docs/index.html"), expected);
  expected.push_back(kAboutInlineHash);
  EXPECT_EQ(store.policy_hashes("/about.html"), expected);
}

struct Fallback {
  std::string_view request;
  std::string_view served;
};

// For /docs the tries are /docs, then /docs.html, then /docs/index.html, which exists. For
// /chat/42 none of them does, so the application's /index.html is served. A script path in the
// wrong case ends there too.
constexpr Fallback kFallbacks[] = {
    {"/index.html", "/index.html"},
    {kMainScript, kMainScript},
    {"/about", "/about.html"},
    {"/docs", "/docs/index.html"},
    {"/", "/index.html"},
    {"/chat/42", "/index.html"},
    {"/ASSETS/index-Fx7aB2cD.js", "/index.html"},
};

TEST(ResolveAsset, TriesThePathThenHtmlThenIndexThenTheApplication) {
  for (const Fallback& f : kFallbacks) {
    const auto served = resolve_asset(fixture_assets(), f.request);
    ASSERT_TRUE(served) << f.request;
    EXPECT_EQ(served->path, f.served) << f.request;
    EXPECT_EQ(served->bytes, fixture_assets().get(f.served)) << f.request;
  }
}

TEST(ResolveAsset, HtmlAnswersCarryThePagesPolicyAndScriptsNone) {
  const auto page = resolve_asset(fixture_assets(), "/about");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->content_type, "text/html; charset=utf-8");
  ASSERT_TRUE(page->content_security_policy);
  // The policy must be built for the file that was served, /about.html, and not for the requested
  // /about, or the inline script's hash would be missing.
  EXPECT_EQ(*page->content_security_policy, content_security_policy(fixture_assets(), "/about.html"));
  EXPECT_NE(page->content_security_policy->find(kAboutInlineHash), std::string::npos);

  const auto script = resolve_asset(fixture_assets(), kMainScript);
  ASSERT_TRUE(script);
  EXPECT_EQ(script->content_type, "text/javascript; charset=utf-8");
  // A script answer carries no policy of its own; the one sent with the page governs it.
  EXPECT_FALSE(script->content_security_policy);
}

// Without entries even the last fallback, /index.html, is missing, so the result is empty and not
// a blank page.
TEST(ResolveAsset, EmptyStoreAnswersNothing) {
  const AssetStore empty;
  EXPECT_EQ(empty.find("/index.html"), nullptr);
  EXPECT_FALSE(resolve_asset(empty, "/index.html"));
}

TEST(ContentTypeForPath, GoesByExtensionInAnyCase) {
  struct Case {
    std::string_view path;
    std::string_view type;
  };
  // The extension is what follows a dot, so /js has none and gets the general binary type, while
  // .PNG matches in spite of its capitals.
  constexpr Case kCases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/pdf.worker.min-Zx98Yw76.mjs", "text/javascript; charset=utf-8"},
      {"/assets/index-Q9wE3rTy.css", "text/css; charset=utf-8"},
      {"/assets/logo.PNG", "image/png"},
      {"/pdfjs/wasm/jbig2.wasm", "application/wasm"},
      {"/fonts/KaTeX_Main.woff2", "font/woff2"},
      {"/data.bin", "application/octet-stream"},
      {"/js", "application/octet-stream"},
  };
  for (const Case& c : kCases) EXPECT_EQ(content_type_for_path(c.path), c.type) << c.path;
}

TEST(ContentSecurityPolicy, BuiltInTextIsOneLineOfEightDirectives) {
  const std::string_view policy = built_in_content_security_policy();
  EXPECT_EQ(policy.size(), 236u);
  EXPECT_EQ(policy.find('\n'), std::string_view::npos);
  // Eight directives joined by a semicolon and a space give seven separators, with none after the
  // last directive.
  std::size_t separators = 0;
  for (std::size_t at = policy.find("; "); at != std::string_view::npos; at = policy.find("; ", at + 1))
    ++separators;
  EXPECT_EQ(separators, 7u);
  EXPECT_TRUE(policy.starts_with("default-src 'self'; "));
  EXPECT_TRUE(policy.ends_with("frame-src 'self' blob:"));
}

TEST(ContentSecurityPolicy, AddsThePagesHashesToScriptSrcOnly) {
  std::string added;
  for (std::string_view source : fixture_assets().policy_hashes("/about.html")) {
    // A space goes before each source, so the joined text can be put straight after the last
    // existing one.
    added += ' ';
    added += source;
  }
  constexpr std::string_view kScriptSrc = "script-src 'self' 'wasm-unsafe-eval'";
  std::string expected(built_in_content_security_policy());
  // Inserting at the end of the script-src sources leaves the other directives as they were;
  // hashes appended to the whole policy would land in frame-src.
  expected.insert(expected.find(kScriptSrc) + kScriptSrc.size(), added);
  EXPECT_EQ(content_security_policy(fixture_assets(), "/about.html"), expected);
  EXPECT_EQ(content_security_policy(AssetStore(), "/index.html"), built_in_content_security_policy());
}

TEST(ContentSecurityPolicy, ScriptHashSourceIsSha256InStandardBase64) {
  // The first value is the SHA-256 of empty input. The second shows that the hash covers the
  // script text exactly, without the surrounding tags.
  EXPECT_EQ(script_hash_source({}), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(script_hash_source(as_bytes("window.pageKind = \"about\";")), kAboutInlineHash);
}

constexpr DisplacementPair kOnePair[] = {{0, 0}};

// A store of one file over the given stream bytes; with one slot every path hashes to it.
AssetStore one_file_store(std::span<const std::uint8_t> streams, const AssetEntry& entry) {
  // The store is given spans over the caller's entry and stream bytes, so the tests keep both in
  // locals that outlive it. The two empty arguments leave it without script or page hashes.
  return AssetStore(PerfectHashIndex<AssetEntry>{0, kOnePair, std::span(&entry, 1)}, streams, {}, {});
}

Bytes brotli(const Bytes& plain) {
  // The encoder uses size both ways: it holds the room available before the call and the bytes
  // written after it, which is why the stream is cut to size afterwards.
  std::size_t size = BrotliEncoderMaxCompressedSize(plain.size());
  Bytes stream(size);
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(), plain.data(),
                                    &size, stream.data()));
  stream.resize(size);
  return stream;
}

// Random halves that do not compress, between repeats that do: many steps of input and of output.
Bytes mixed_content() {
  Bytes plain(300'000);
  random_bytes(std::span(plain).first(100'000));
  // The index modulo 7 walks through the seven letters and never reaches the literal's closing
  // zero byte.
  for (std::size_t i = 100'000; i < 200'000; ++i) plain[i] = static_cast<std::uint8_t>("corvane"[i % 7]);
  random_bytes(std::span(plain).last(100'000));
  return plain;
}

TEST(AssetStoreStream, LargeStreamDecodesInFullAcrossManySteps) {
  const Bytes plain = mixed_content();
  const Bytes stream = brotli(plain);
  // The random 200'000 bytes hardly shrink, so the stream is far above 16'384 bytes; this guards
  // against content that would decode in too few steps to test anything.
  ASSERT_GT(stream.size(), 4096u * 4);
  const AssetEntry entry{"/big.bin", 0, static_cast<std::uint32_t>(stream.size())};
  const AssetStore store = one_file_store(stream, entry);
  EXPECT_EQ(store.get("/big.bin"), plain);
}

TEST(AssetStoreStream, DamagedStreamsGiveNothing) {
  const Bytes plain = mixed_content();
  const Bytes good = brotli(plain);
  // One missing byte leaves the stream unfinished, although nearly all of its output could already
  // have been decoded.
  Bytes truncated(good.begin(), good.end() - 1);
  Bytes trailing = good;
  trailing.push_back(0);
  Bytes garbage(64, 0xff);
  // The streams member is a reference, so the buffers above must outlive the table; the cases
  // share them without copying.
  struct Case {
    std::string_view name;
    const Bytes& streams;
    AssetEntry entry;
  };
  // Length 0 fails because even an empty Brotli stream takes at least one byte. The last case
  // starts at 1 with the full size, so it ends one byte past the data.
  const Case cases[] = {
      {"truncated", truncated, {"/f", 0, static_cast<std::uint32_t>(truncated.size())}},
      {"trailing byte", trailing, {"/f", 0, static_cast<std::uint32_t>(trailing.size())}},
      {"garbage", garbage, {"/f", 0, static_cast<std::uint32_t>(garbage.size())}},
      {"empty", garbage, {"/f", 0, 0}},
      {"past the streams", good, {"/f", 1, static_cast<std::uint32_t>(good.size())}},
  };
  for (const Case& c : cases) {
    const AssetStore store = one_file_store(c.streams, c.entry);
    // The lookup has to succeed first, which shows that the missing result below comes from the
    // stream and not from an unknown path.
    ASSERT_NE(store.find("/f"), nullptr) << c.name;
    EXPECT_FALSE(store.get("/f")) << c.name;
  }
}

}  // namespace
}  // namespace cva
