/*
 * Tests the crash reporter against an HTTP client that records requests instead of sending them.
 * They cover DSN parsing, the silent mode without a DSN, breadcrumb trimming, queuing until the
 * destructor flushes, the envelope's event line, and sampling at rate zero.
 */
#include "platform/crash_report.h"

#include <gtest/gtest.h>

#include "shared/json/json.h"

namespace vantoro::platform {
namespace {

// Answers every request with status 200, so flush counts each envelope as accepted. It holds a
// reference, so the recorded vector must outlive the reporter that owns this client.
class RecordingHttp final : public HttpClient {
 public:
  explicit RecordingHttp(std::vector<HttpRequest>& sent) : sent_(sent) {}
  Result<HttpResponse> send(const HttpRequest& request) override {
    sent_.push_back(request);
    HttpResponse response;
    response.status = 200;
    return response;
  }
  Result<HttpResponse> download(const HttpRequest& request, std::string_view) override {
    return send(request);
  }

 private:
  std::vector<HttpRequest>& sent_;
};

CrashReportSettings settings(std::string dsn, double rate = 1.0) {
  CrashReportSettings s;
  s.dsn = std::move(dsn);
  s.release = "vantoro-service@0.2.0";
  s.environment = "production";
  s.sample_rate = rate;
  return s;
}

TEST(CrashReport, ReadsTheDsn) {
  auto dsn = parse_dsn("https://0123456789abcdef0123456789abcdef@o1.ingest.example.io/42");
  ASSERT_TRUE(dsn);
  EXPECT_EQ(dsn->public_key, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(dsn->envelope_url(), "https://o1.ingest.example.io/api/42/envelope/");
  // Each is refused for its own reason: no "://", a scheme other than http(s), no '@', an empty
  // project, a non-digit project, and no scheme at all.
  for (std::string_view bad : {"", "ftp://k@h/1", "https://h/1", "https://k@h/", "https://k@h/x1", "k@h/1"}) {
    EXPECT_FALSE(parse_dsn(bad)) << bad;
  }
}

TEST(CrashReport, WithoutADsnNothingIsSentButSettingsAndBreadcrumbsStay) {
  std::vector<HttpRequest> sent;
  CrashReporter reporter(settings(""), std::make_unique<RecordingHttp>(sent));
  EXPECT_FALSE(reporter.sending());
  EXPECT_EQ(reporter.settings().release, "vantoro-service@0.2.0");
  // 150 breadcrumbs under the default limit of 100 keep the last 100, so the oldest left is "b50".
  for (int i = 0; i < 150; ++i) reporter.add_breadcrumb("b" + std::to_string(i));
  EXPECT_EQ(reporter.breadcrumbs().size(), 100u);
  EXPECT_EQ(reporter.breadcrumbs().front(), "b50");
  reporter.capture_message("error", "boom");
  EXPECT_EQ(reporter.flush(), 0u);
  EXPECT_TRUE(sent.empty());
}

TEST(CrashReport, SendsEnvelopesWithItsSettingsWhenConfigured) {
  std::vector<HttpRequest> sent;
  {
    CrashReporter reporter(settings("https://abc@host.example/7"), std::make_unique<RecordingHttp>(sent));
    reporter.add_breadcrumb("start");
    reporter.capture_message("fatal", "PANIC @ x.cpp:1: boom");
    EXPECT_TRUE(sent.empty());  // queued until flushed
  }                             // the destructor flushes
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].url, "https://host.example/api/7/envelope/");
  // Index 1 relies on flush setting Content-Type first and X-Sentry-Auth second.
  EXPECT_NE(sent[0].headers[1].second.find("sentry_key=abc"), std::string::npos);
  const std::string& body = sent[0].body;
  // The event is the third line: skip past the second newline, then drop the trailing one before
  // parsing.
  const std::string event_line = body.substr(body.find("\n", body.find("\n") + 1) + 1);
  auto event = json::parse(event_line.substr(0, event_line.size() - 1));
  ASSERT_TRUE(event) << event.message();
  EXPECT_EQ(*event->find("release")->as_string(), "vantoro-service@0.2.0");
  EXPECT_EQ(*event->find("environment")->as_string(), "production");
  EXPECT_EQ(*event->find("level")->as_string(), "fatal");
  EXPECT_EQ(*event->find("message")->find("formatted")->as_string(), "PANIC @ x.cpp:1: boom");

  std::vector<HttpRequest> none;
  // At rate 0 every draw fails the check, so nothing is queued and flush sends nothing.
  CrashReporter sampled_out(settings("https://abc@host.example/7", 0.0),
                            std::make_unique<RecordingHttp>(none));
  sampled_out.capture_message("error", "x");
  EXPECT_EQ(sampled_out.flush(), 0u);
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace vantoro::platform
