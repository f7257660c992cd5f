/*
 * Tests three things: the cache answers as serve_asset does, routes share one cached page, and
 * threads asking at the same time get one pointer.
 */
#include "desktop/assets/asset_cache.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vantoro::desktop {

const EmbeddedAssets& fixture_frontend();

namespace {

TEST(AssetCache, AnswersAsServeAssetAndKeepsOneCopyPerFile) {
  AssetCache cache(fixture_frontend());
  // The requests cover the root, page routes and a script with a query string, and each is
  // compared field by field with a direct serve_asset call.
  for (std::string_view request : {"/", "/index", "/profiles/edit/42", "/guide", "/assets/app-Fx1.js?v=1"}) {
    auto cached = cache.serve(request);
    auto direct = serve_asset(fixture_frontend(), request);
    ASSERT_TRUE(cached.ok() && direct.ok()) << request;
    EXPECT_EQ((*cached)->path, direct->path) << request;
    EXPECT_EQ((*cached)->body, direct->body) << request;
    EXPECT_EQ((*cached)->content_type, direct->content_type) << request;
    EXPECT_EQ((*cached)->content_security_policy, direct->content_security_policy) << request;
  }
  // Every route of the front end is the one page, decompressed once.
  EXPECT_EQ(*cache.serve("/"), *cache.serve("/settings"));
}

TEST(AssetCache, ThreadsAskingAtOnceGetTheSameAnswer) {
  AssetCache cache(fixture_frontend());
  std::vector<const ServedAsset*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&, i] { seen[i] = cache.serve("/assets/app-Fx1.js").value(); });
  for (auto& thread : threads) thread.join();
  // Equal pointers show that every thread got the answer held in the same slot.
  for (const ServedAsset* served : seen) EXPECT_EQ(served, seen[0]);
}

}  // namespace
}  // namespace vantoro::desktop
