/*
 * Checks parse_web_origin against addresses it must accept and addresses it must refuse. The
 * accepting test pairs each input with the origin text it must print and whether that origin
 * counts as loopback. Together the rows pin down the normalizing rules: scheme and host are
 * lowercased, default ports are dropped, and the user part, path, query and fragment are removed.
 * The refusing test feeds strings that are not http or https addresses and demands that the error
 * message quote the input.
 */
#include "desktop/assets/web_origin.h"

#include <gtest/gtest.h>

namespace vantoro::desktop {
namespace {

TEST(WebOrigin, ReadsTheOriginOfAnAddress) {
  // One row holds the input, the expected origin text and the expected loopback flag.
  struct Case {
    std::string_view address;
    std::string_view origin;
    bool loopback;
  };
  const Case cases[] = {
      {"https://qmvkzrtelpahwnxyduob.supabase.co", "https://qmvkzrtelpahwnxyduob.supabase.co", false},
      {"https://Fonts.GoogleAPIs.com/css2?family=Inter:wght@400;500&display=swap",
       "https://fonts.googleapis.com", false},
      {"https://3b7e1f0c@o450.ingest.de.sentry.io/4508", "https://o450.ingest.de.sentry.io", false},
      {"HTTPS://example.com:443/", "https://example.com", false},
      {"http://example.com:80", "http://example.com", false},
      {"https://example.com:8443#x", "https://example.com:8443", false},
      {"http://127.0.0.1:54321", "http://127.0.0.1:54321", true},
      {"http://key@127.0.0.1:54323/1", "http://127.0.0.1:54323", true},
      {"http://127.8.9.10/ingest", "http://127.8.9.10", true},
      {"http://localhost:3000", "http://localhost:3000", true},
      {"http://[::1]:8080/x", "http://[::1]:8080", true},
      {"http://10.0.0.1", "http://10.0.0.1", false},
      {"https://backend.vantoro.invalid", "https://backend.vantoro.invalid", false},
  };
  for (const Case& c : cases) {
    auto origin = parse_web_origin(c.address);
    // ASSERT ends the test at the first refused address, before the origin is dereferenced below.
    ASSERT_TRUE(origin.ok()) << c.address << ": " << origin.message();
    EXPECT_EQ(origin->text(), c.origin) << c.address;
    EXPECT_EQ(origin->is_loopback(), c.loopback) << c.address;
  }
}

TEST(WebOrigin, RefusesWhatIsNoHttpAddress) {
  // The inputs are a bare host without a scheme, other schemes, an empty host, a space, a label
  // starting with a hyphen, an empty label, ports 0, 65536 and one with a letter, an unclosed
  // bracket and a bracket holding no IPv6 address.
  for (std::string_view address :
       {"", "fonts.gstatic.com", "ftp://example.com", "file:///etc/passwd", "https://",
        "https://exa mple.com", "https://-bad.example", "https://a..b", "https://example.com:0",
        "https://example.com:65536", "https://example.com:8x", "https://[::1", "https://[zz]",
        "javascript://example.com"}) {
    auto origin = parse_web_origin(address);
    ASSERT_FALSE(origin.ok()) << address;
    // The message must contain the rejected input, so the reader can see which address failed.
    EXPECT_NE(origin.message().find(address), std::string::npos) << origin.message();
  }
}

}  // namespace
}  // namespace vantoro::desktop
