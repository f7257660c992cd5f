// The backend stand-in from C++: the service's six remote functions in the service's request form, through
// the platform's HTTP client, and scripted failures that reach that client as such.
#include <gtest/gtest.h>

#include <future>

#include "shared/records/plan.h"
#include "shared/records/schedule.h"
#include "testing/backend_standin.h"

namespace vantoro::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kDeviceToken = "3f5a9c2e8b7d4f1a6c0e9b8d7a6f5e4d3c2b1a0f9e8d7c6b5a4f3e2d1c0b9a8f";

// A class with one student and a Monday lesson 08:00-08:45 in Zurich.
constexpr std::string_view kClass = R"({
  "students": [{"key": "lena", "email": "lena.meier@schule.example.ch", "first_name": "Lena", "last_name": "Meier"}],
  "teacher_profiles": [{"key": "profile", "id": "mathe-fokus", "name": "Mathe", "app_mode": "allowlist",
                        "app_exceptions": ["winword.exe"], "web_mode": "blocklist", "web_blocked": ["games.example"]}],
  "classes": [{"key": "class", "name": "Mathe 3b", "color": "blue", "teacher": "Frau Keller"}],
  "class_memberships": [{"class_id": "class", "student_id": "lena"}],
  "class_schedules": [{"key": "rule", "class_id": "class", "profile_id": "profile", "day": 1,
                       "start_time": "08:00", "end_time": "08:45", "timezone": "Europe/Zurich"}]
})";

class BackendStandInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = BackendStandIn::start();
    ASSERT_TRUE(started.ok()) << started.message();
    stand_in_ = std::move(*started);
    auto made = platform::make_http_client({});
    ASSERT_TRUE(made.ok()) << made.message();
    http_ = std::move(*made);
  }

  // One remote function as the service calls it: POST, "apikey", "Authorization: Bearer" (the key unless a
  // user's token is given) and the compact body.
  Result<platform::HttpResponse> call(std::string_view function, std::string body, std::string bearer = {}) {
    platform::HttpRequest request;
    request.method = "POST";
    request.url = stand_in_->url() + "/rest/v1/rpc/" + std::string(function);
    request.headers = {
        {"apikey", stand_in_->publishable_key()},
        {"Authorization", "Bearer " + (bearer.empty() ? stand_in_->publishable_key() : bearer)},
        {"Content-Type", "application/json"}};
    request.body = std::move(body);
    return http_->send(request);
  }

  Result<platform::HttpResponse> enroll(const std::string& access_token) {
    return call("enroll_device",
                R"({"p_label":"PC-LENA","p_platform":"windows","p_replaces":true,"p_token":")" +
                    std::string(kDeviceToken) + R"("})",
                access_token);
  }

  // Seeds the class and enrols this device for its student; gives the seed reply.
  json::Value seeded_class_with_device() {
    auto seeded = stand_in_->seed(kClass);
    // EXPECT is used rather than ASSERT because ASSERT cannot be used in a function that returns a
    // value; callers check HasFailure afterwards.
    EXPECT_TRUE(seeded.ok()) << seeded.message();
    if (!seeded) return {};
    auto token = BackendStandIn::access_token(*seeded, "lena");
    EXPECT_TRUE(token.ok()) << token.message();
    // A missing token becomes an empty bearer, which call turns into the publishable key, and
    // enrolment then fails on the status check below.
    auto enrolled = enroll(token.value_or(""));
    EXPECT_TRUE(enrolled.ok()) << enrolled.message();
    // Enrolment answers 204 with no document; a transport failure shows here as status 0.
    EXPECT_EQ(enrolled.ok() ? enrolled->status : 0, 204) << (enrolled.ok() ? enrolled->body : "");
    return *seeded;
  }

  // Records any failure but still returns a value, an empty one on failure, so the test can go on
  // to its own checks.
  static json::Value reply_of(const Result<platform::HttpResponse>& response) {
    EXPECT_TRUE(response.ok()) << response.message();
    if (!response) return {};
    EXPECT_EQ(response->status, 200) << response->body;
    auto parsed = json::parse(response->body);
    EXPECT_TRUE(parsed.ok()) << response->body;
    return parsed.value_or(json::Value());
  }

  static std::string text(const json::Value& reply, std::string_view key) {
    const json::Value* member = reply.find(key);
    // A missing or non-text member gives "<key>", such as "<server_time>", which no real value
    // equals, so a mismatch shows the member's name.
    return member != nullptr && member->as_string() != nullptr ? *member->as_string()
                                                               : "<" + std::string(key) + ">";
  }

  std::unique_ptr<BackendStandIn> stand_in_;
  std::unique_ptr<platform::HttpClient> http_;
};

TEST_F(BackendStandInTest, ASeededStudentsTokenEnrolsTheDeviceWhosePlanPassesTheRecordChecks) {
  const json::Value seeded = seeded_class_with_device();
  // Stops here when seeding or enrolment has already failed.
  ASSERT_FALSE(HasFailure());

  const json::Value reply =
      reply_of(call("get_device_plan", R"({"p_device_token":")" + std::string(kDeviceToken) + R"("})"));
  ASSERT_NE(reply.find("ok"), nullptr);
  EXPECT_EQ(*reply.find("ok"), json::Value(true));
  EXPECT_NE(text(reply, "server_time"), "<server_time>");
  const json::Value* snapshot = reply.find("snapshot");
  ASSERT_NE(snapshot, nullptr);

  auto from_reply = json::from_value<records::StudentSnapshot>(*snapshot);
  ASSERT_TRUE(from_reply.ok()) << from_reply.message();
  // Reading the snapshot from the parsed value and from its re-serialized text must give equal
  // records, and those records must pass validation.
  auto from_text = json::from_text<records::StudentSnapshot>(json::to_string(*snapshot));
  ASSERT_TRUE(from_text.ok()) << from_text.message();
  EXPECT_EQ(*from_reply, *from_text);
  EXPECT_TRUE(records::validate_snapshot(*from_reply).ok());
  ASSERT_EQ(from_reply->classes.size(), 1u);
  EXPECT_EQ(from_reply->classes[0].id, BackendStandIn::id_of(seeded, "class").value_or("?"));
  EXPECT_EQ(from_reply->classes[0].teacher, "Frau Keller");
  ASSERT_EQ(from_reply->teacher_profiles.size(), 1u);
  EXPECT_EQ(from_reply->teacher_profiles[0].id, "mathe-fokus");
  ASSERT_EQ(from_reply->schedules.size(), 1u);
  EXPECT_EQ(from_reply->schedules[0].day, 1u);

  // A token the stand-in did not issue is refused, as the hosted backend refuses it.
  const std::string issued = BackendStandIn::access_token(seeded, "lena").value_or("");
  const std::string hand_made = issued.substr(0, issued.rfind('.')) + ".c2lnbmF0dXJl";
  auto refused = enroll(hand_made);
  ASSERT_TRUE(refused.ok()) << refused.message();
  EXPECT_EQ(refused->status, 401);
  // An unknown device token still gets status 200, with the failure in the reply's "error" member.
  auto unknown = call("get_device_plan", R"({"p_device_token":"nobody-0000000000000000000000000000"})");
  EXPECT_EQ(text(reply_of(unknown), "error"), "invalid_device");
}

TEST_F(BackendStandInTest, LessonSessionLogbookAndHeartbeatInTheServicesRequestForm) {
  const json::Value seeded = seeded_class_with_device();
  ASSERT_FALSE(HasFailure());
  const std::string token(kDeviceToken);
  const std::string rule = BackendStandIn::id_of(seeded, "rule").value_or("?");
  const std::string class_id = BackendStandIn::id_of(seeded, "class").value_or("?");

  // Monday 2 September 2030, 08:10 in Zurich: the planned lesson runs.
  const auto monday_0810 = std::chrono::sys_days(std::chrono::year{2030} / 9 / 2) + 6h + 10min;
  const auto now = std::chrono::system_clock::now();
  ASSERT_TRUE(
      stand_in_->set_clock_offset(std::chrono::duration_cast<std::chrono::milliseconds>(monday_0810 - now))
          .ok());
  // p_scheduled_start_at is the lesson's 08:00 Zurich start in UTC, and ends_at must be 45 minutes
  // later, matching the seeded 08:00-08:45.
  const json::Value lesson =
      reply_of(call("get_device_lesson", R"({"p_device_token":")" + token + R"(","p_schedule_id":")" + rule +
                                             R"(","p_scheduled_start_at":"2030-09-02T06:00:00.000Z"})"));
  EXPECT_EQ(text(lesson, "ends_at"), "2030-09-02T06:45:00.000Z");
  EXPECT_EQ(text(lesson, "class_id"), class_id);
  ASSERT_NE(lesson.find("profile"), nullptr);
  EXPECT_EQ(text(*lesson.find("profile"), "id"), "mathe-fokus");
  ASSERT_TRUE(stand_in_->set_clock_offset(0ms).ok());

  auto started =
      stand_in_->teacher("start-session", R"({"class_id":")" + class_id +
                                              R"(","profile_id":"mathe-fokus","duration_minutes":30})");
  ASSERT_TRUE(started.ok()) << started.message();
  // The session's id comes from the "session" object of the teacher's reply.
  const std::string session = text(*started->find("session"), "id");
  const std::string ask = R"({"p_device_token":")" + token + R"(","p_session_id":")" + session + R"("})";
  EXPECT_EQ(text(reply_of(call("get_device_session", ask)), "session_id"), session);
  ASSERT_TRUE(stand_in_->teacher("end-session", R"({"session_id":")" + session + R"("})").ok());
  // After end-session the same request still gets 200, now with the error session_ended.
  EXPECT_EQ(text(reply_of(call("get_device_session", ask)), "error"), "session_ended");

  // Two logbook lines, each a JSON document carried as a string, with seq 1 and 2; the reply's seq
  // is 2, the last line's.
  const std::string lines = R"(["{\"v\":1,\"seq\":1,\"prev\":\"\"}","{\"v\":1,\"seq\":2,\"prev\":\"ab\"}"])";
  const json::Value acked =
      reply_of(call("ingest_device_log", R"({"p_device_token":")" + token + R"(","p_entries":)" + lines +
                                             R"(,"p_stream":"service"})"));
  ASSERT_NE(acked.find("seq"), nullptr);
  EXPECT_EQ(*acked.find("seq"), json::Value(2));
  const json::Value beat =
      reply_of(call("ingest_heartbeat", R"({"p_device_token":")" + token +
                                            R"(","p_seq":1,"p_service_up":true,"p_ui_alive":true})"));
  EXPECT_EQ(*beat.find("ok"), json::Value(true));

  auto devices = stand_in_->devices();
  ASSERT_TRUE(devices.ok()) << devices.message();
  ASSERT_NE(devices->as_array(), nullptr);
  // Exactly one device is recorded, the one enrolled here, carrying both lines, acked_seq 2, the
  // one heartbeat and the label sent at enrolment.
  ASSERT_EQ(devices->as_array()->size(), 1u);
  const json::Value& device = devices->as_array()->front();
  EXPECT_EQ(device.find("lines")->as_array()->size(), 2u);
  EXPECT_EQ(*device.find("acked_seq"), json::Value(2));
  EXPECT_EQ(device.find("heartbeats")->as_array()->size(), 1u);
  EXPECT_EQ(text(device, "label"), "PC-LENA");
}

TEST_F(BackendStandInTest, AScripted500AHeldReplyAndADroppedConnectionReachTheHttpClientAsSuch) {
  const std::string ask = R"({"p_device_token":")" + std::string(kDeviceToken) + R"("})";
  // The first script answers the next get_device_plan with status 500 and this JSON; the client
  // call still succeeds, since an error status is not a transport failure.
  ASSERT_TRUE(
      stand_in_
          ->script(
              R"({"match":{"function":"get_device_plan"},"reply":{"status":500,"json":{"message":"kaputt"}}})")
          .ok());
  auto failed = call("get_device_plan", ask);
  ASSERT_TRUE(failed.ok()) << failed.message();
  EXPECT_EQ(failed->status, 500);
  EXPECT_EQ(failed->body, R"({"message":"kaputt"})");

  auto recorded = stand_in_->requests("get_device_plan");
  ASSERT_TRUE(recorded.ok()) << recorded.message();
  // Counts the requests recorded so far, so the wait below looks only for the new one.
  const std::uint64_t since = recorded->as_array()->size();
  ASSERT_TRUE(stand_in_->script(R"({"match":{"function":"get_device_plan"},"reply":{"hold":"plan"}})").ok());
  // The held call blocks until the release, so it runs on another thread.
  auto held = std::async(std::launch::async, [&] { return call("get_device_plan", ask); });
  ASSERT_TRUE(eventually([&] {
    auto seen = stand_in_->requests("get_device_plan");
    return seen.ok() && seen->as_array()->size() > since;
  }));
  EXPECT_EQ(held.wait_for(0s), std::future_status::timeout) << "the reply waits for the release";
  EXPECT_EQ(stand_in_->release("plan").value_or(0), 1u);
  auto answered = held.get();
  ASSERT_TRUE(answered.ok()) << answered.message();
  EXPECT_EQ(answered->status, 200) << "after the release the computed answer comes";

  // With drop the connection closes without a reply, and call gives an error instead of a
  // response.
  ASSERT_TRUE(stand_in_->script(R"({"match":{"function":"get_device_plan"},"reply":{"drop":true}})").ok());
  auto dropped = call("get_device_plan", ask);
  EXPECT_FALSE(dropped.ok()) << "a dropped connection is a transport failure";
}

}  // namespace
}  // namespace vantoro::testing
