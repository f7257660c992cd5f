#include "desktop/assets/browser_url_roots.h"

#include <gtest/gtest.h>

namespace vantoro::desktop {
namespace {

// Builds production-mode settings that hold only the three root settings.
FrontendSettings settings(std::string chrome, std::string firefox, std::string website) {
  return {"production",
          {{"VITE_EXTENSION_CHROME_URL", std::move(chrome)},
           {"VITE_EXTENSION_FIREFOX_URL", std::move(firefox)},
           {"VITE_WEBSITE_URL", std::move(website)}}};
}

TEST(BrowserUrlRoots, AreTheOriginsOfTheThreeSettingsWithASlash) {
  auto shipped = browser_url_roots(settings("https://chromewebstore.google.com/detail/vantoro/kfhj",
                                            "https://addons.mozilla.org/firefox/addon/vantoro/",
                                            "https://www.vantoro.invalid"));
  ASSERT_TRUE(shipped.ok()) << shipped.message();
  EXPECT_EQ(shipped->roots,
            (std::vector<std::string>{"https://chromewebstore.google.com/", "https://addons.mozilla.org/",
                                      "https://www.vantoro.invalid/"}));
  // Lengths of 34 and 27 characters confirm that the paths after the host were dropped and exactly
  // one slash was appended.
  EXPECT_EQ(shipped->roots[0].size(), 34u);
  EXPECT_EQ(shipped->roots[1].size(), 27u);
  EXPECT_TRUE(shipped->left_out.empty());

  auto stand_ins =
      browser_url_roots(settings("http://127.0.0.1:54324/chrome-store", "HTTP://LOCALHOST:8080/x", ""));
  ASSERT_TRUE(stand_ins.ok()) << stand_ins.message();
  EXPECT_EQ(stand_ins->roots,
            (std::vector<std::string>{"http://127.0.0.1:54324/", "http://localhost:8080/"}));
  ASSERT_EQ(stand_ins->left_out.size(), 1u);
  EXPECT_EQ(stand_ins->left_out[0],
            "VITE_WEBSITE_URL is empty in mode \"production\": no page below it opens in a browser");
}

TEST(BrowserUrlRoots, RefuseWhatIsNoHttpsAddress) {
  for (const auto& [setting, address] : std::vector<std::pair<std::string, std::string>>{
           {"VITE_EXTENSION_CHROME_URL", "http://chromewebstore.google.com/"},
           {"VITE_EXTENSION_FIREFOX_URL", "ftp://addons.mozilla.org/"},
           {"VITE_WEBSITE_URL", "www.vantoro.invalid"}}) {
    // Each case starts from three valid https settings and breaks only one of them, so the error
    // must come from that setting.
    FrontendSettings bad = settings("https://a.example/", "https://b.example/", "https://c.example/");
    bad.values[setting] = address;
    auto roots = browser_url_roots(bad);
    ASSERT_FALSE(roots.ok()) << address;
    EXPECT_TRUE(roots.message().starts_with(setting + ": ")) << roots.message();
  }
}

}  // namespace
}  // namespace vantoro::desktop
