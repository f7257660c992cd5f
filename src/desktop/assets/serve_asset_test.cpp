/*
 * Tests serving against a small front end that is built into the test binary from its build
 * output, comparing every served body with the file on disk it came from. The cases cover
 * decompressing each entry, the script hash format and how request paths resolve to entries,
 * including paths that try to leave the table. They also cover the policy on pages, the content
 * types of other files, and the two errors: a table with no page and an entry that does not
 * decompress.
 */
#include "desktop/assets/serve_asset.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "desktop/assets/generator/asset_table_source.h"
#include "desktop/assets/generator/host_files.h"

namespace vantoro::desktop {

// The fixture's build output (testdata/dist) through vantoro-embed, as the build compiles the real front end.
const EmbeddedAssets& fixture_frontend();

namespace {

using ::testing::HasSubstr;

std::string fixture_file(std::string_view path) {
  // A missing file yields an empty string, so an expected body that cannot be read fails the
  // comparison.
  return read_host_file(std::string(VANTORO_ASSETS_FIXTURE) + "/dist" + std::string(path)).value_or("");
}

TEST(ServeAsset, EveryEntryDecompressesToItsSourceBytes) {
  const EmbeddedAssets& assets = fixture_frontend();
  std::vector<std::string_view> paths;
  for (const AssetEntry& entry : assets.entries) {
    paths.push_back(entry.path);
    auto plain = decompress_asset(entry);
    ASSERT_TRUE(plain.ok()) << entry.path;
    EXPECT_EQ(*plain, fixture_file(entry.path)) << entry.path;
  }
  // The entries come out ordered by path, which the binary search in find_asset depends on.
  EXPECT_EQ(paths,
            (std::vector<std::string_view>{"/assets/app-Fx1.js", "/assets/app-Fx2.css", "/guide/index.html",
                                           "/index.html", "/logo.svg", "/tray.png"}));
  EXPECT_EQ(assets.mode, "fixture");
}

TEST(ServeAsset, TheScriptHashIsTheSha256OfThePlainBundle) {
  const EmbeddedAssets& assets = fixture_frontend();
  ASSERT_EQ(assets.script_hashes.size(), 1u);
  EXPECT_EQ(assets.script_hashes[0], script_hash(fixture_file("/assets/app-Fx1.js")));
  // 53 characters: 8 for the "'sha256-" prefix, 44 for the base64 of a 32-byte digest and 1 for
  // the closing quote.
  EXPECT_EQ(assets.script_hashes[0].size(), 53u);
  EXPECT_TRUE(assets.script_hashes[0].starts_with("'sha256-"));
  // Each page has its own list, empty.
  ASSERT_EQ(assets.pages.size(), 2u);
  // pages[1] is "/index.html", which sorts after "/guide/index.html".
  EXPECT_TRUE(assets.pages[1].script_hashes.empty() && assets.pages[1].style_hashes.empty());
}

// Which entry answers a request path, and with what.
TEST(ServeAsset, EveryRequestPathFindsAnEntryOfTheTable) {
  struct Case {
    std::string_view request;
    std::string_view served;
  };
  const Case cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index", "/index.html"},
      {"/index.html", "/index.html"},
      {"/profiles/edit/42", "/index.html"},  // a route of the front end
      {"/guide", "/guide/index.html"},
      {"/guide/", "/guide/index.html"},
      {"/guide/index", "/guide/index.html"},
      {"/logo.svg", "/logo.svg"},
      {"logo.svg", "/logo.svg"},
      {"/logo.svg?v=2#top", "/logo.svg"},
      {"/assets/app-Fx1.js", "/assets/app-Fx1.js"},
      {"/assets/app%2DFx1.js", "/assets/app-Fx1.js"},
      // Only ever a key: nothing outside the table, whatever the path says.
      {"/..", "/index.html"},
      {"/../../etc/passwd", "/index.html"},
      {"/%2e%2e/%2e%2e/etc/passwd", "/index.html"},
      {"/assets/../index.html", "/index.html"},
      {"/logo.svg%00.html", "/index.html"},
      {"/%00", "/index.html"},
      {"/%zz", "/index.html"},
      {"/%", "/index.html"},
      {"//logo.svg", "/index.html"},
  };
  // Each body is compared with the disk file of the expected entry, so a fallback must deliver the
  // main page itself. "/assets/../index.html" is not normalized: its key and both variants miss,
  // and the fallback answers. "/%" keeps its "%" because no two hex digits follow.
  for (const Case& c : cases) {
    auto served = serve_asset(fixture_frontend(), c.request);
    ASSERT_TRUE(served.ok()) << c.request;
    EXPECT_EQ(served->path, c.served) << c.request;
    EXPECT_EQ(served->body, fixture_file(c.served)) << c.request;
  }
}

TEST(ServeAsset, PagesCarryThePolicyWithTheScriptHash) {
  auto page = serve_asset(fixture_frontend(), "/");
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(page->content_type, "text/html");
  ASSERT_TRUE(page->content_security_policy.has_value());
  const std::string hash(fixture_frontend().script_hashes[0]);
  // Both fixture pages have empty hash lists of their own, so the script sources are just 'self'
  // and the one common hash.
  EXPECT_EQ(*page->content_security_policy,
            "default-src 'self'; script-src 'self' " + hash +
                "; style-src 'self' 'unsafe-inline'; font-src 'self' data:; img-src 'self' data:; "
                "connect-src 'self' http://127.0.0.1:54321 ws://127.0.0.1:54321 http://127.0.0.1:54322 "
                "http://127.0.0.1:54323");

  auto guide = serve_asset(fixture_frontend(), "/guide");
  ASSERT_TRUE(guide.ok());
  // The guide page gets the same policy as the main page because neither page adds hashes.
  EXPECT_EQ(guide->content_security_policy, page->content_security_policy);
}

TEST(ServeAsset, OtherFilesHaveTheirContentTypeAndNoPolicy) {
  struct Case {
    std::string_view path;
    std::string_view type;
  };
  for (const Case& c :
       {Case{"/assets/app-Fx1.js", "text/javascript"}, Case{"/assets/app-Fx2.css", "text/css"},
        Case{"/logo.svg", "image/svg+xml"}, Case{"/tray.png", "image/png"}}) {
    auto served = serve_asset(fixture_frontend(), c.path);
    ASSERT_TRUE(served.ok()) << c.path;
    EXPECT_EQ(served->content_type, c.type);
    EXPECT_FALSE(served->content_security_policy.has_value()) << c.path;
  }
}

TEST(ServeAsset, ATableWithoutPageAnswersNothing) {
  // There is no "/index.html" entry, so the key, its variants and the fallback all miss.
  const AssetEntry entries[] = {{"/a.js", "text/javascript", "", 0}};
  const EmbeddedAssets assets{"x", entries, {}, {}, "default-src 'self'"};
  EXPECT_EQ(find_asset(assets, "/b"), nullptr);
  EXPECT_FALSE(serve_asset(assets, "/b").ok());
}

TEST(ServeAsset, ADamagedEntryIsAnError) {
  // The bytes are not Brotli, so decompression fails and the error names the entry's path.
  const AssetEntry entries[] = {{"/index.html", "text/html", "not brotli", 10}};
  const EmbeddedAssets assets{"x", entries, {}, {}, "default-src 'self'"};
  auto served = serve_asset(assets, "/");
  ASSERT_FALSE(served.ok());
  EXPECT_THAT(served.message(), HasSubstr("/index.html"));
}

}  // namespace
}  // namespace vantoro::desktop
