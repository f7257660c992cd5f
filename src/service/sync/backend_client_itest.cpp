// The backend transport against an in-process HTTP server that answers with raw reply shapes.
#include <gtest/gtest.h>

#include <future>

#include "service/sync/backend_client.h"
#include "testing/fake_clock.h"
#include "testing/loopback_http.h"
#include "testing/temp_root.h"

namespace vantoro::service {
namespace {

using namespace std::chrono_literals;
using vantoro::testing::LoopbackHttp;

// The smallest argument object; every test sends it unless it builds its own body.
json::Object device_body() { return {{"p_device_token", json::Value("dt")}}; }

// Each test gets a fresh fake system clock and a Clock whose reference starts local. Any server
// time taken in clears local, and clock_moved reports that as a move.
class BackendClientTest : public ::testing::Test {
 protected:
  BackendClientTest() {
    // The reference is built from the fake clock's own wall time and tick count, so the Clock
    // starts consistent with the fake system.
    const records::Reference local{std::chrono::time_point_cast<std::chrono::nanoseconds>(system.wall_now()),
                                   tick_count_ms(system), "", true};
    clock = std::make_unique<Clock>(system, local);
  }

  // The outcome of one call of FUNCTION answered with RAW_REPLY: the reply's reading, or the call's error.
  std::string outcome(std::string_view function, std::string raw_reply) {
    // A fresh loopback server for each call answers every request with the given raw bytes, so bad
    // status lines or closed connections can be sent. It lives only as long as this call.
    LoopbackHttp server([&](const std::string&) { return raw_reply; });
    auto client = make_backend_client(5s);
    // EXPECT and not ASSERT, because gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(client.ok());
    auto reply = call_backend_function(**client, BackendConfig{server.base_url(), "sb_key"}, function,
                                       device_body(), clock.get());
    // Transport, status and decoding errors become "error: …". A decoded reply is then read by
    // reply_outcome as "ok" or "refused: <text>".
    if (!reply) return "error: " + reply.message();
    Status counted = reply_outcome(*reply);
    return counted ? "ok" : "refused: " + counted.message();
  }

  // A reference that is no longer local means a server time was observed.
  bool clock_moved() const { return !clock->reference.local; }

  vantoro::testing::TempRoot root;
  vantoro::testing::FakeClock system;
  std::unique_ptr<Clock> clock;
};

// The status is checked before the body, the body must be JSON, and only the boolean true in ok
// counts.
TEST_F(BackendClientTest, RepliesAreReadByStatusBodyAndOk) {
  const struct {
    std::string name;
    std::string raw;
    std::string outcome;
  } cases[] = {
      {"201 with JSON", LoopbackHttp::response(201, R"({"ok":true})"), "ok"},
      {"204 without body", LoopbackHttp::response(204, ""), "error: Antwort nicht dekodierbar"},
      {"200 not JSON", LoopbackHttp::response(200, "<html>"), "error: Antwort nicht dekodierbar"},
      {"300", LoopbackHttp::response(300, R"({"ok":true})"), "error: HTTP 300"},
      {"500 without body", LoopbackHttp::response(500, ""), "error: HTTP 500"},
      {"ok as a string", LoopbackHttp::response(200, R"({"ok":"true","error":"not_participant"})"),
       "refused: not_participant"},
      {"empty error", LoopbackHttp::response(200, R"({"ok":false,"error":""})"), "refused: "},
      {"no error", LoopbackHttp::response(200, R"({"ok":false})"), "refused: unknown"},
      {"error not a string", LoopbackHttp::response(200, R"({"ok":false,"error":7})"), "refused: unknown"},
      {"not an object", LoopbackHttp::response(200, "[true]"), "refused: unknown"},
  };
  // Every case calls get_device_plan; no reply here carries server_time, so its time rule plays no
  // part.
  for (const auto& c : cases) EXPECT_EQ(outcome("get_device_plan", c.raw), c.outcome) << c.name;

  const std::string closed = outcome("get_device_plan", "");  // the server closes without answering
  // An empty raw reply yields no HTTP response, so the error must come from the transport and not
  // from the JSON decoder.
  EXPECT_EQ(closed.rfind("error: ", 0), 0u) << closed;
  EXPECT_NE(closed, "error: Antwort nicht dekodierbar");
}

// Each function's table rule decides whether a valid server_time moves the clock. A number, a
// non-RFC 3339 text and a year-9999 time are expected not to move it.
TEST_F(BackendClientTest, ServerTimeReachesTheClockByTheFunctionsRule) {
  const struct {
    std::string name;
    std::string function;
    std::string body;
    bool moves;
  } cases[] = {
      {"lesson, refused", "get_device_lesson", R"({"ok":false,"error":"not_started","server_time":"%T"})",
       true},
      {"session, ok", "get_device_session", R"({"ok":true,"server_time":"%T"})", true},
      {"plan, refused", "get_device_plan", R"({"ok":false,"server_time":"%T"})", false},
      {"plan, ok", "get_device_plan", R"({"ok":true,"server_time":"%T"})", true},
      {"upload, refused", "ingest_device_log", R"({"ok":false,"server_time":"%T"})", false},
      {"enrolment", "enroll_device", R"({"ok":true,"server_time":"%T"})", false},
      {"a number", "get_device_lesson", R"({"ok":true,"server_time":1788220800})", false},
      {"not RFC 3339", "get_device_lesson", R"({"ok":true,"server_time":"gestern"})", false},
      {"year 9999", "get_device_lesson", R"({"ok":true,"server_time":"9999-01-01T00:00:00Z"})", false},
  };
  for (const auto& c : cases) {
    // Reset before each case, so a move in one case cannot make the next one look moved.
    clock->reference.local = true;
    std::string body = c.body;
    // %T becomes a time with a +01:00 offset, so a move must land on the same instant, 08:00 UTC.
    if (auto at = body.find("%T"); at != std::string::npos) body.replace(at, 2, "2026-09-01T09:00:00+01:00");
    (void)outcome(c.function, LoopbackHttp::response(200, body));
    EXPECT_EQ(clock_moved(), c.moves) << c.name;
    if (c.moves) {
      EXPECT_EQ(clock->reference.server, time::parse_timestamp("2026-09-01T08:00:00Z").value()) << c.name;
    }
  }
}

// Checks the exact wire form: the request line, the three headers, and the body with members in
// byte order even though p_session_id is listed first.
TEST_F(BackendClientTest, TheRequestIsOnePostWithTheKeyAndACompactSortedBody) {
  LoopbackHttp server([](const std::string&) { return LoopbackHttp::response(200, R"({"ok":true})"); });
  auto client = make_backend_client(5s);
  ASSERT_TRUE(client.ok());
  const json::Object body = {{"p_session_id", json::Value("s-1")}, {"p_device_token", json::Value("dt")}};
  // The base URL ends in two slashes, yet the request line below must still begin with a single
  // /rest path. With no clock passed, no server time is handed on.
  ASSERT_TRUE(call_backend_function(**client, BackendConfig{server.base_url() + "//", "sb_key"},
                                    "get_device_session", body, nullptr));
  const std::vector<std::string> requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string& request = requests[0];
  EXPECT_EQ(request.rfind("POST /rest/v1/rpc/get_device_session HTTP/1.1\r\n", 0), 0u) << request;
  EXPECT_NE(request.find("\r\napikey: sb_key\r\n"), std::string::npos) << request;
  EXPECT_NE(request.find("\r\nAuthorization: Bearer sb_key\r\n"), std::string::npos) << request;
  EXPECT_NE(request.find("\r\nContent-Type: application/json\r\n"), std::string::npos) << request;
  EXPECT_TRUE(
      request.ends_with("\r\n\r\n"
                        R"({"p_device_token":"dt","p_session_id":"s-1"})"))
      << request;
}

// Without a config the call fails with kNoBackend before any network use. A server that does not
// answer is cut off by the lesson limit.
TEST_F(BackendClientTest, LessonCallsNeedABackendAndEndAtTheirLimit) {
  EXPECT_EQ(call_lesson_rpc(BackendSettings{}, "get_device_session", device_body(), *clock).message(),
            "Kein Backend eingebaut");

  std::promise<void> released;
  auto release = released.get_future().share();
  // The handler blocks until released, so no reply can arrive within the 300 ms limit. The release
  // comes after the call returns, so the server thread can then finish.
  LoopbackHttp silent([release](const std::string&) {
    release.wait();
    return std::string();
  });
  BackendSettings backend{BackendConfig{silent.base_url(), "sb_key"}, {}};
  backend.limits.lesson = 300ms;
  auto late = call_lesson_rpc(backend, "get_device_session", device_body(), *clock);
  released.set_value();
  ASSERT_FALSE(late.ok());
  // The timeout text comes from the HTTP client and is passed on unchanged.
  EXPECT_TRUE(late.message().starts_with("HTTP-Fehler: Timeout was reached")) << late.message();
  // A timed-out call hands no server time on.
  EXPECT_FALSE(clock_moved());
}

}  // namespace
}  // namespace vantoro::service
