/*
 * Tests the HTTP client against LoopbackHttp servers, each of which answers requests through a
 * handler. A helper builds a client with a chosen time-out and body limit. The tests cover a full
 * round trip with status, headers and body; the bounds on time, body size and protocols; and
 * downloading into a file under a TempRoot.
 */
#include <gtest/gtest.h>

#include <future>

#include "platform/files.h"
#include "platform/http.h"
#include "testing/loopback_http.h"
#include "testing/temp_root.h"

namespace vantoro::platform {
namespace {

using namespace std::chrono_literals;

// The defaults are a 10 s total time-out and a 1 MiB body limit; the tests below lower one or the
// other.
std::unique_ptr<HttpClient> client(std::chrono::milliseconds timeout = 10s, std::size_t max_body = 1 << 20) {
  HttpSettings settings;
  settings.total_timeout = timeout;
  settings.max_body_bytes = max_body;
  auto made = make_http_client(settings);
  EXPECT_TRUE(made) << made.message();
  return std::move(*made);
}

TEST(Http, SendsRequestsAndReadsStatusHeadersAndBody) {
  testing::LoopbackHttp server([](const std::string& request) {
    // The handler echoes a POST to /rpc with 201 and its body, answers anything else with an empty
    // 404, and adds a Date header to both.
    const bool post = request.starts_with("POST /rpc ");
    return testing::LoopbackHttp::response(post ? 201 : 404,
                                           post ? request.substr(request.find("\r\n\r\n") + 4) : "",
                                           "Date: Mon, 14 Dec 2026 09:00:00 GMT\r\n");
  });
  HttpRequest post;
  post.method = "POST";
  post.url = server.base_url() + "/rpc";
  post.headers = {{"apikey", "k"}, {"Content-Type", "application/json"}};
  post.body = R"({"p":1})";
  auto response = client()->send(post);
  ASSERT_TRUE(response) << response.message();
  EXPECT_EQ(response->status, 201);
  EXPECT_EQ(response->body, R"({"p":1})");
  // header() matches names without regard to letter case, so "date" finds "Date".
  EXPECT_EQ(response->header("date"), "Mon, 14 Dec 2026 09:00:00 GMT");
  EXPECT_EQ(response->header("X-Missing"), std::nullopt);
  // The raw request text the server recorded shows the header sent as written.
  EXPECT_NE(server.requests().front().find("apikey: k\r\n"), std::string::npos);

  HttpRequest get;
  get.url = server.base_url() + "/nothing";
  auto missing = client()->send(get);
  ASSERT_TRUE(missing);
  // A 404 is a response, not an error.
  EXPECT_EQ(missing->status, 404);
}

TEST(Http, TimeOutBodyLimitAndProtocolsBoundEveryRequest) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // The handler blocks until release is set, so only the client's 100 ms time-out can end the
  // request. release is set after send returns, which frees the server's handler.
  testing::LoopbackHttp slow([released](const std::string&) {
    released.wait();
    return std::string();
  });
  HttpRequest get;
  get.url = slow.base_url() + "/slow";
  auto timed_out = client(100ms)->send(get);
  release.set_value();
  ASSERT_FALSE(timed_out);
  EXPECT_TRUE(timed_out.message().starts_with("HTTP-Fehler: Timeout was reached")) << timed_out.message();

  testing::LoopbackHttp big(
      [](const std::string&) { return testing::LoopbackHttp::response(200, std::string(5000, 'x')); });
  get.url = big.base_url() + "/big";
  // A 5000-byte body against a 4000-byte limit is a transport error, not a cut-off response.
  EXPECT_EQ(client(10s, 4000)->send(get).message(), "HTTP-Fehler: Antwort zu gross");

  testing::LoopbackHttp redirect([](const std::string&) {
    return testing::LoopbackHttp::response(302, "", "Location: file:///etc/passwd\r\n");
  });
  get.url = redirect.base_url() + "/r";
  // A redirect to a file: URL is not followed and the request fails, as does a file: URL given
  // directly.
  EXPECT_FALSE(client()->send(get));
  get.url = "file:///etc/passwd";
  EXPECT_FALSE(client()->send(get));
  // A total time-out of zero is refused when the client is made.
  EXPECT_FALSE(make_http_client(HttpSettings{.total_timeout = 0ms}));
}

TEST(Http, DownloadsIntoAFile) {
  testing::TempRoot root;
  testing::LoopbackHttp server(
      [](const std::string&) { return testing::LoopbackHttp::response(200, "MZ installer"); });
  ASSERT_TRUE(create_directories(R"(C:\Program Files\Vantoro\update)"));
  HttpRequest get;
  get.url = server.base_url() + "/setup.exe";
  // download writes the body into the target file and still returns the status.
  auto response = client()->download(get, R"(C:\Program Files\Vantoro\update\Vantoro-setup.exe)");
  ASSERT_TRUE(response) << response.message();
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(*read_file(R"(C:\Program Files\Vantoro\update\Vantoro-setup.exe)"), "MZ installer");
}

}  // namespace
}  // namespace vantoro::platform
