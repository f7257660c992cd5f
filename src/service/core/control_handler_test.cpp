/*
 * Unit tests that call service_control_handler directly with raw control and event codes. The
 * context holds a filled ledger slot, a stop channel whose receiver the fixture keeps, telemetry
 * and a heartbeat wake signal. The tests check the returned codes, which events become telemetry
 * notes and heartbeat wakes, when the stop signal fires, and when the clean-stop flag file
 * appears.
 */
#include "service/core/control_handler.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/files.h"
#include "platform/service_control.h"
#include "testing/temp_root.h"

namespace vantoro::service {
namespace {

constexpr std::uint32_t kNotImplemented = 120;

// The default GUID is the upper-case form without braces; callers pass other spellings to test the
// comparison.
platform::ControlData display_setting(std::uint32_t value,
                                      std::string guid = "6FE69556-704A-47A0-8F24-C28D936FDA47") {
  platform::ControlData data;
  data.power_setting_guid = std::move(guid);
  data.power_setting_value = value;
  return data;
}

class ControlHandler : public ::testing::Test {
 protected:
  // The receiver is kept in stop_ so tests can see whether the handler sent the stop. The slot is
  // filled at once so ledger calls actually run.
  ControlHandler() {
    auto [sender, receiver] = make_stop_signal();
    context_.stop.emplace(std::move(sender));
    stop_.emplace(receiver);
    context_.ledger_slot = std::make_shared<LedgerSlot>();
    context_.ledger_slot->fill(std::make_shared<Ledger>());
    context_.telemetry = std::make_shared<TelemetryState>();
    context_.heartbeat_wake = std::make_shared<WakeSignal>();
  }

  std::uint32_t handle(std::uint32_t control, std::uint32_t event_type = 0,
                       const platform::ControlData& data = {}) {
    return service_control_handler(context_, control, event_type, data);
  }
  // Reads the last noted event under the telemetry mutex; nullopt means nothing has been noted.
  std::optional<std::string> last_event() {
    std::lock_guard lock(context_.telemetry->mutex);
    return context_.telemetry->data.last_local_event;
  }

  testing::TempRoot root_;
  ControlContext context_;
  std::optional<StopReceiver> stop_;
};

TEST_F(ControlHandler, StopRaisesTheStopSignal) {
  EXPECT_EQ(handle(0x1), 0u);
  EXPECT_TRUE(stop_->changed());
  EXPECT_TRUE(stop_->value());
  // A plain Stop leaves no clean-stop flag; only the shutdown controls write it.
  EXPECT_FALSE(platform::path_exists(R"(C:\ProgramData\Vantoro\state\clean_stop.flag)"));
}

TEST_F(ControlHandler, ShutdownAndPreshutdownMarkACleanStopBeforeStopping) {
  // The flag is removed after each round, so the second control has to write it anew.
  // wait_changed_for with 0 ms only checks and does not wait.
  for (std::uint32_t control : {0x5u, 0xFu}) {
    SCOPED_TRACE(control);
    EXPECT_EQ(handle(control), 0u);
    EXPECT_TRUE(stop_->wait_changed_for(std::chrono::milliseconds(0)));
    EXPECT_TRUE(platform::path_exists(R"(C:\ProgramData\Vantoro\state\clean_stop.flag)"));
    ASSERT_TRUE(platform::remove_file(R"(C:\ProgramData\Vantoro\state\clean_stop.flag)").ok());
  }
}

TEST_F(ControlHandler, NotesPowerAndSessionEventsAndWakesTheHeartbeat) {
  struct Case {
    std::uint32_t control, event_type;
    const char* noted;
  };
  const Case cases[] = {
      {0xD, 0x12, "power_resume"}, {0xD, 0x7, "power_resume"},     {0xD, 0x4, "power_suspend"},
      {0xE, 1, "console_connect"}, {0xE, 2, "console_disconnect"}, {0xE, 7, "session_lock"},
      {0xE, 8, "session_unlock"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.noted);
    EXPECT_EQ(handle(c.control, c.event_type), 0u);
    EXPECT_EQ(last_event(), c.noted);
    // take_pending consumes the wake, so each case proves its own wake rather than one left over
    // from an earlier case.
    EXPECT_TRUE(context_.heartbeat_wake->take_pending());
  }
}

TEST_F(ControlHandler, AnswersTheOtherControlsWithoutNotingThem) {
  struct Case {
    std::uint32_t control, event_type, result;
  };
  // Session codes without a case (3, 11) answer 0, and those outside the range (0, 12) answer 120.
  // Power types 0x0 and 0xA are acknowledged, while 0x1, 0x5, 0xC and 0x13 are not listed and
  // answer 120. None of these notes, wakes or stops.
  const Case cases[] = {
      {0x4, 0, 0},  // Interrogate
      {0xE, 5, 0},
      {0xE, 6, 0},  // logon, logoff: ledger only
      {0xE, 3, 0},
      {0xE, 11, 0},  // remote and session create/terminate
      {0xE, 0, kNotImplemented},
      {0xE, 12, kNotImplemented},
      {0xD, 0x0, 0},
      {0xD, 0xA, 0},
      {0xD, 0x1, kNotImplemented},
      {0xD, 0x5, kNotImplemented},
      {0xD, 0xC, kNotImplemented},
      {0xD, 0x13, kNotImplemented},
      {0x10, 0, 0},  // TimeChange
      {0x2, 0, kNotImplemented},
      {0x3, 0, kNotImplemented},
      {0x6, 0, kNotImplemented},
      {0xB, 0, kNotImplemented},
      {0x20, 0, kNotImplemented},
      {200, 0, kNotImplemented},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.control << "/" << c.event_type);
    EXPECT_EQ(handle(c.control, c.event_type), c.result);
  }
  EXPECT_EQ(last_event(), std::nullopt);
  EXPECT_FALSE(context_.heartbeat_wake->take_pending());
  EXPECT_FALSE(stop_->changed());
}

TEST_F(ControlHandler, DisplayChangesReachOnlyTheLedger) {
  // Values 0, 1 and 2, a braced lower-case GUID, another GUID and empty data all answer 0 and note
  // nothing in telemetry, whichever of them reach the ledger.
  for (std::uint32_t value : {0u, 1u, 2u}) EXPECT_EQ(handle(0xD, 0x8013, display_setting(value)), 0u);
  EXPECT_EQ(handle(0xD, 0x8013, display_setting(0, "{6fe69556-704a-47a0-8f24-c28d936fda47}")), 0u);
  EXPECT_EQ(handle(0xD, 0x8013, display_setting(0, "02731015-4510-4526-99E6-E5A17EBD1AEA")), 0u);
  EXPECT_EQ(handle(0xD, 0x8013, {}), 0u);
  EXPECT_EQ(last_event(), std::nullopt);
}

// The status may still say stoppable when a session has just begun: the handler refuses the late Stop,
// while shutdown still ends the service.
TEST_F(ControlHandler, AStopDuringASessionIsRefusedAndShutdownStillStops) {
  std::vector<bool> reported;
  // The callback records each value passed to it. Duplicate calls and calls after close() add
  // nothing, so only two reports arrive: false when the session starts and true when it ends.
  context_.stop_acceptance = std::make_shared<StopAcceptance>([&](bool accepts_stop) {
    reported.push_back(accepts_stop);
    return Status{};
  });
  // Before any session_active call the session state is unknown, and the Stop is refused all the
  // same.
  EXPECT_EQ(handle(0x1), 1052u) << "unknown before the session state is restored";
  ASSERT_TRUE(context_.stop_acceptance->session_active(true).ok());
  ASSERT_TRUE(context_.stop_acceptance->session_active(true).ok());
  EXPECT_EQ(handle(0x1), 1052u);
  EXPECT_FALSE(stop_->changed());
  ASSERT_TRUE(context_.stop_acceptance->session_active(false).ok());
  context_.stop_acceptance->close();
  ASSERT_TRUE(context_.stop_acceptance->session_active(true).ok());
  EXPECT_EQ(reported, (std::vector{false, true}));

  // Shutdown ignores the acceptance and still stops; the flag it writes is removed afterwards.
  EXPECT_EQ(handle(0x5), 0u);
  EXPECT_TRUE(stop_->changed());
  ASSERT_TRUE(platform::remove_file(R"(C:\ProgramData\Vantoro\state\clean_stop.flag)").ok());
}

// With an empty slot and no telemetry, Stop still raises the signal and a session lock still
// answers 0, only without ledger entries or notes.
TEST(ControlHandlerBeforeTheLedger, SkipsTheLedgerAndStillStops) {
  ControlContext context;
  auto [sender, receiver] = make_stop_signal();
  context.stop.emplace(std::move(sender));
  context.ledger_slot = std::make_shared<LedgerSlot>();
  EXPECT_EQ(service_control_handler(context, 0x1, 0, {}), 0u);
  EXPECT_TRUE(receiver.value());
  EXPECT_EQ(service_control_handler(context, 0xE, 7, {}), 0u);
}

}  // namespace
}  // namespace vantoro::service
