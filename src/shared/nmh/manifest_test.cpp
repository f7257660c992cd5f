/*
 * Checks the native messaging host manifests for Chromium-based browsers and Firefox byte for
 * byte. It also checks the JSON escaping of the executable path inside them, their line layout,
 * and the two file paths they are stored under.
 */
#include "shared/nmh/manifest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace vantoro::nmh {
namespace {

// Keys come out in alphabetical order with a two-space indent and no newline after the closing
// brace. JSON escaping doubles every backslash in the path, so each single backslash of the
// argument appears as two in the text.
TEST(HostManifest, ChromiumTextIsExactAndSorted) {
  EXPECT_EQ(chromium_host_manifest("C:\\Program Files\\Vantoro\\vantoro-bridge.exe"),
            "{\n"
            "  \"allowed_origins\": [\n"
            "    \"chrome-extension://kpojiggconlhaonoeaceiibpbgebjnmn/\",\n"
            "    \"chrome-extension://mbgoaelokjcfgoaonkpbogfjcbdkkpjk/\"\n"
            "  ],\n"
            "  \"description\": \"Vantoro Native Messaging Bridge\",\n"
            "  \"name\": \"com.vantoro.bridge\",\n"
            "  \"path\": \"C:\\\\Program Files\\\\Vantoro\\\\vantoro-bridge.exe\",\n"
            "  \"type\": \"stdio\"\n"
            "}");
}

// The Firefox form lists allowed_extensions with one entry instead of allowed_origins. Forward
// slashes in the path need no escaping and pass through unchanged.
TEST(HostManifest, FirefoxTextIsExactAndSorted) {
  EXPECT_EQ(firefox_host_manifest("C:/Vantoro/vantoro-bridge.exe"),
            "{\n"
            "  \"allowed_extensions\": [\n"
            "    \"focus-bridge@vantoro.example\"\n"
            "  ],\n"
            "  \"description\": \"Vantoro Native Messaging Bridge\",\n"
            "  \"name\": \"com.vantoro.bridge\",\n"
            "  \"path\": \"C:/Vantoro/vantoro-bridge.exe\",\n"
            "  \"type\": \"stdio\"\n"
            "}");
}

// Each member is searched together with its leading newline and indent and its trailing comma and
// newline, so it must fill a whole line by itself.
TEST(HostManifest, PathIsEscapedAsAJsonStringAndNothingMore) {
  struct Case {
    std::string path;
    std::string member;
  };
  // An empty path still gives an empty string. A quote and a backslash are escaped, the non-ASCII
  // letter stays as raw UTF-8, and a tab becomes the two characters backslash and t.
  const Case cases[] = {
      {"", R"("path": "",)"},
      {R"(D:\Schüler "Test"\bridge.exe)", R"("path": "D:\\Schüler \"Test\"\\bridge.exe",)"},
      {"C:\\a\tb", R"("path": "C:\\a\tb",)"},
  };
  for (const auto& c : cases) {
    for (const std::string& text : {chromium_host_manifest(c.path), firefox_host_manifest(c.path)}) {
      EXPECT_NE(text.find("\n  " + c.member + "\n"), std::string::npos) << text;
    }
  }
}

TEST(HostManifest, LineShape) {
  auto lines = [](const std::string& text) {
    // The text ends without a newline, so the line count is the newline count plus one.
    return static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
  };
  const std::string chromium = chromium_host_manifest("x");
  const std::string firefox = firefox_host_manifest("x");
  // Chromium has ten lines against nine for Firefox because it lists two allowed origins against
  // one allowed extension.
  EXPECT_EQ(lines(chromium), 10);
  EXPECT_EQ(lines(firefox), 9);
  for (const std::string& text : {chromium, firefox}) {
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.back(), '}');
    // The last newline sits just before the final brace, so the closing brace stands alone on the
    // last line.
    EXPECT_EQ(text.find("\n}"), text.size() - 2);
  }
  // Every Chromium extension id must be 32 characters drawn only from the letters a to p.
  for (auto id : kChromiumExtensionIds) {
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("abcdefghijklmnop"), std::string_view::npos);
  }
  EXPECT_EQ(kFirefoxExtensionId.size(), 28u);
}

// Both manifest paths join the folder and a fixed file name with one backslash. The two file names
// differ, so both manifests fit in the same folder.
TEST(HostManifest, FileNamesJoinTheFolderWithABackslash) {
  EXPECT_EQ(chromium_manifest_path("C:\\ProgramData\\Vantoro\\nmh"),
            "C:\\ProgramData\\Vantoro\\nmh\\com.vantoro.bridge.json");
  EXPECT_EQ(firefox_manifest_path("C:\\ProgramData\\Vantoro\\nmh"),
            "C:\\ProgramData\\Vantoro\\nmh\\com.vantoro.bridge.firefox.json");
}

}  // namespace
}  // namespace vantoro::nmh
