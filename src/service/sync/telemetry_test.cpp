/*
 * Tests the telemetry store and the clean-stop mark through their public functions. They cover the
 * freshness rule of a mark's text, taking a mark once, how local events become a pending gap cause
 * with a journal capped at twenty, the telemetry.json round trip with damaged files and foreign
 * backend addresses, clearing, and the restart cause at the start of the main loop. Tests that
 * touch files open a TempRoot first; the in-memory cases build a TelemetryState directly and read
 * its data without taking the lock.
 */
#include "service/sync/telemetry.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/files.h"
#include "service/runtime/ticks.h"
#include "shared/json/json.h"
#include "testing/log_capture.h"
#include "testing/temp_root.h"

namespace vantoro::service {
namespace {

constexpr std::string_view kFlag = R"(C:\ProgramData\Vantoro\state\clean_stop.flag)";

TEST(CleanStop, CountsOnlyAFreshWholeNumber) {
  constexpr std::uint64_t kNow = 1'800'000'000;
  struct Case {
    std::string_view text;
    std::optional<std::uint64_t> now;
    bool fresh;
  };
  // A mark counts for 120 seconds into the past: at kNow 1800000000 the mark 1799999880 counts and
  // 1799999879 does not, while a mark ahead of the clock counts. White space before and after, a
  // no-break space included, and one '+' are accepted. An empty text, a sign alone, a minus, an
  // exponent, two '+' or a number past 64 bits are refused. Without a clock reading any whole
  // number counts.
  const Case cases[] = {
      {"1800000000", kNow, true},
      {"1799999880", kNow, true},
      {"1799999879", kNow, false},
      {"1900000000", kNow, true},
      {" +1800000000\n", kNow, true},
      {"\u00a01800000000", kNow, true},
      {"", kNow, false},
      {"+", kNow, false},
      {"-5", kNow, false},
      {"18e8", kNow, false},
      {"++1800000000", kNow, false},
      {"99999999999999999999", kNow, false},
      {"12", std::nullopt, true},
      {"x", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(clean_stop_is_fresh(c.text, c.now), c.fresh);
  }
}

// An absent mark reads as false. mark_clean_stop writes the current Unix seconds, and taking the
// mark returns true once and deletes the file, so the next take finds nothing.
TEST(CleanStop, AMarkIsTakenOnce) {
  vantoro::testing::TempRoot root;
  EXPECT_FALSE(take_clean_stop());
  const std::uint64_t before = now_unix();
  EXPECT_TRUE(mark_clean_stop());
  const std::uint64_t after = now_unix();
  auto text = platform::read_file(kFlag);
  ASSERT_TRUE(text.ok());
  // The second may turn while the mark is written.
  EXPECT_TRUE(*text == std::to_string(before) || *text == std::to_string(after)) << *text;
  EXPECT_TRUE(take_clean_stop());
  EXPECT_FALSE(platform::path_exists(kFlag));
  EXPECT_FALSE(take_clean_stop());
}

TEST(CleanStop, AStaleOrBrokenMarkIsDeletedToo) {
  vantoro::testing::TempRoot root;
  // A mark far in the past and a non-numeric one are both refused, and take_clean_stop deletes
  // each of them all the same.
  for (std::string_view text : {"17", "gestern"}) {
    ASSERT_TRUE(platform::create_directories(R"(C:\ProgramData\Vantoro\state)").ok());
    ASSERT_TRUE(platform::write_file(kFlag, text).ok());
    EXPECT_FALSE(take_clean_stop());
    EXPECT_FALSE(platform::path_exists(kFlag));
  }
}

TEST(GapCause, FollowsTheEventsAndKeepsTheNewestTwenty) {
  TelemetryState telemetry;
  // session_unlock sets device_locked and power_resume replaces it with device_sleep;
  // console_connect leaves the pending cause as it was.
  note_gap_cause(telemetry, "session_unlock");
  EXPECT_EQ(telemetry.data.pending_gap_cause, "device_locked");
  note_gap_cause(telemetry, "power_resume");
  EXPECT_EQ(telemetry.data.pending_gap_cause, "device_sleep");
  note_gap_cause(telemetry, "console_connect");
  EXPECT_EQ(telemetry.data.pending_gap_cause, "device_sleep");

  // A cause set by a restart or an emergency stop is not overwritten by later resume events.
  telemetry.data.pending_gap_cause = "service_kill";
  note_gap_cause(telemetry, "system_resume");
  EXPECT_EQ(telemetry.data.pending_gap_cause, "service_kill");
  telemetry.data.pending_gap_cause = "emergency_stop";
  note_gap_cause(telemetry, "power_resume");
  EXPECT_EQ(telemetry.data.pending_gap_cause, "emergency_stop");

  // 25 suspends plus one lock make 26 entries. Only the newest 20 stay, so the front is the
  // seventh suspend and the back is the lock, with a nonzero timestamp; last_local_event follows
  // the newest event.
  for (int i = 0; i < 25; ++i) note_gap_cause(telemetry, "power_suspend");
  note_gap_cause(telemetry, "session_lock");
  EXPECT_EQ(telemetry.data.last_local_event, "session_lock");
  ASSERT_EQ(telemetry.data.journal.size(), 20u);
  EXPECT_EQ(telemetry.data.journal.back().kind, "session_lock");
  EXPECT_EQ(telemetry.data.journal.front().kind, "power_suspend");
  EXPECT_GT(telemetry.data.journal.back().ts, 0u);
}

constexpr std::string_view kTelemetry = R"(C:\ProgramData\Vantoro\state\telemetry.json)";

TEST(TelemetryFile, KeepsSequenceAndContextAcrossStarts) {
  vantoro::testing::TempRoot root;
  const BackendConfig backend{"https://backend.example", "key"};
  // An empty state folder loads as sequence 0.
  EXPECT_EQ(load_telemetry_state(backend)->data.hb_seq, 0u);

  TelemetryData data;
  data.hb_seq = 41;
  data.context = records::TelemetryContext{"token", "session", "https://backend.example", "key"};
  data.pending_gap_cause = "device_sleep";  // memory only
  // Only hb_seq and context are written, as compact JSON. The pending cause and the journal stay
  // out, and no .tmp file is left once the save returns.
  ASSERT_TRUE(save_telemetry_state(data).ok());
  EXPECT_EQ(*platform::read_file(kTelemetry),
            R"({"hb_seq":41,"context":{"device_token":"token","session_id":"session",)"
            R"("supabase_url":"https://backend.example","anon_key":"key"}})");
  EXPECT_FALSE(platform::path_exists(std::string(kTelemetry) + ".tmp"));

  // A second load restores the sequence and the context but starts with no gap cause and an empty
  // journal.
  auto loaded = load_telemetry_state(backend);
  EXPECT_EQ(loaded->data.hb_seq, 41u);
  EXPECT_EQ(loaded->data.context, data.context);
  EXPECT_FALSE(loaded->data.pending_gap_cause);
  EXPECT_TRUE(loaded->data.journal.empty());
}

// telemetry.json is read only in service mode, so its damage is tried here rather than against the standalone
// service: the empty state, the file kept aside and the reader's message logged.
TEST(TelemetryFile, AFileThatDoesNotReadGivesTheEmptyStateAndIsKeptAside) {
  const std::string sound =
      R"({"hb_seq":41,"context":{"device_token":"token","session_id":"session","supabase_url":"https://b","anon_key":"k"}})";
  // Each damaged text is paired with the reader's message that must appear in the log. The last
  // case keeps the text before the "session_id" key and from the following key on, so the context
  // lacks that field.
  const struct {
    std::string text;
    std::string reason;
  } cases[] = {
      {"", "EOF while parsing a value"},
      {"{", "EOF while parsing an object"},
      {R"({"context":null})", "missing field `hb_seq`"},
      {"[1,2,3]", "invalid type: integer `2`"},
      {"{\"hb_seq\":41,\"cootext\":null}", "unknown field `cootext`, expected `hb_seq` or `context`"},
      {sound.substr(0, sound.find("\"session_id\"")) + sound.substr(sound.find("\"supabase_url\"")),
       "missing field `session_id`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    vantoro::testing::TempRoot root;
    ASSERT_TRUE(platform::create_directories(R"(C:\ProgramData\Vantoro\state)").ok());
    ASSERT_TRUE(platform::write_file(kTelemetry, c.text).ok());
    std::shared_ptr<TelemetryState> loaded;
    const std::string log = vantoro::testing::logged([&] { loaded = load_telemetry_state(std::nullopt); });
    // A damaged file gives the empty state and is renamed to telemetry.json.corrupt with its bytes
    // unchanged, and no telemetry.json remains.
    EXPECT_EQ(loaded->data.hb_seq, 0u);
    EXPECT_FALSE(loaded->data.context);
    EXPECT_NE(log.find("[ERROR] [persist] telemetry.json ist beschädigt und wurde als telemetry.json.corrupt "
                       "beiseitegelegt: " +
                       c.reason),
              std::string::npos)
        << log;
    EXPECT_EQ(*platform::read_file(std::string(kTelemetry) + ".corrupt"), c.text);
    EXPECT_FALSE(platform::path_exists(kTelemetry));
  }
}

// A context stored before the address rule, or written by somebody else, goes by the same rule as one that
// SetTelemetryContext brings; the sequence number stays.
TEST(TelemetryFile, AStoredContextNamesTheServicesOwnBackendOrIsDropped) {
  const std::optional<BackendConfig> backend = BackendConfig{"https://backend.example", "key"};
  const struct {
    std::optional<BackendConfig> backend;
    std::string address;
    bool kept;
  } cases[] = {
      {backend, "https://backend.example", true},
      {backend, "HTTPS://Backend.Example/", true},
      {backend, "https://127.0.0.1:8443", false},
      {backend, "https://backend.example.elsewhere.example", false},
      {backend, "https://backend.example/rest", false},
      {backend, "https://backend.example\n[SERVICE][INFO] x", false},
      {std::nullopt, "https://backend.example", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    vantoro::testing::TempRoot root;
    TelemetryData stored;
    stored.hb_seq = 7;
    stored.context = records::TelemetryContext{"token", "session", c.address, "key"};
    // The context is saved unchecked, so load_telemetry_state is the step that applies the rule.
    ASSERT_TRUE(save_telemetry_state(stored).ok());
    const std::string file = *platform::read_file(kTelemetry);

    std::shared_ptr<TelemetryState> loaded;
    const std::string log = vantoro::testing::logged([&] { loaded = load_telemetry_state(c.backend); });
    // The sequence survives whether the context is kept or dropped.
    EXPECT_EQ(loaded->data.hb_seq, 7u);
    if (c.kept) {
      EXPECT_EQ(loaded->data.context, stored.context);
      // A kept context logs nothing and leaves the file byte for byte, so it is not rewritten.
      EXPECT_EQ(log, "");
      EXPECT_EQ(*platform::read_file(kTelemetry), file);
    } else {
      EXPECT_FALSE(loaded->data.context);
      // A dropped context gives exactly one ERROR line with the address JSON-quoted, which keeps a
      // newline in it from starting a new line. The file is rewritten with a null context.
      EXPECT_EQ(log, "[SERVICE][ERROR] Gespeicherter Telemetrie-Kontext verworfen: " +
                         json::to_string(c.address) + " ist nicht das Backend dieses Service.\n");
      EXPECT_EQ(*platform::read_file(kTelemetry), R"({"hb_seq":7,"context":null})");
      // Dropped from the file too: the next start has nothing to say about it.
      EXPECT_EQ(vantoro::testing::logged([&] { loaded = load_telemetry_state(c.backend); }), "");
    }
  }
}

TEST(TelemetryFile, ClearingDropsContextAndGapCauseAndSaves) {
  vantoro::testing::TempRoot root;
  TelemetryState telemetry;
  clear_telemetry_context(telemetry);  // nothing set: nothing written
  EXPECT_FALSE(platform::path_exists(kTelemetry));

  // With a context and a pending cause set, clearing drops both and saves, and hb_seq stays in the
  // file.
  telemetry.data.hb_seq = 7;
  telemetry.data.context = records::TelemetryContext{"token", "session", "https://backend", "key"};
  telemetry.data.pending_gap_cause = "device_sleep";
  clear_telemetry_context(telemetry);
  EXPECT_FALSE(telemetry.data.context);
  EXPECT_FALSE(telemetry.data.pending_gap_cause);
  EXPECT_EQ(*platform::read_file(kTelemetry), R"({"hb_seq":7,"context":null})");
}

TEST(RestartCause, ARestartDuringASessionNamesItsCauseUnlessTheLockIsPoisoned) {
  vantoro::testing::TempRoot root;
  struct Case {
    bool clean_stop;
    bool poisoned;
    std::optional<std::string> cause;
    std::string line;
  };
  // Without poisoning, the stored cause follows clean_stop. With it, the log line still names
  // service_kill but no cause is stored.
  const Case cases[] = {
      {false, false, "service_kill", "service_kill"},
      {true, false, "device_shutdown", "device_shutdown"},
      {false, true, std::nullopt, "service_kill"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + (c.poisoned ? " poisoned" : ""));
    TelemetryState telemetry;
    if (c.poisoned) {
      // Throwing while the guard from lock_telemetry is held marks the state poisoned, and the
      // flag is never cleared.
      try {
        auto held = lock_telemetry(telemetry);
        throw std::runtime_error("mitten im Schreiben");
      } catch (const std::runtime_error&) {
      }
    }
    EXPECT_EQ(telemetry.poisoned.load(), c.poisoned);
    EXPECT_EQ(vantoro::testing::logged([&] { note_restart_cause(telemetry, true, true, c.clean_stop); }),
              "[SERVICE][INFO] Telemetrie: Restart-Ursache vorgemerkt = " + c.line + ".\n");
    EXPECT_EQ(telemetry.data.pending_gap_cause, c.cause);
    // Every other user takes the poisoned lock over silently.
    EXPECT_EQ(vantoro::testing::logged([&] { note_gap_cause(telemetry, "session_unlock"); }), "");
  }

  // A session restored without a restart keeps everything; none restored drops the context.
  TelemetryState telemetry;
  telemetry.data.context = records::TelemetryContext{"dt", "s1", "https://x.example", "k"};
  // A session restored without a restart logs nothing and keeps the context. When no session is
  // restored, the context and the gap cause are dropped even with was_restarted set.
  EXPECT_EQ(vantoro::testing::logged([&] { note_restart_cause(telemetry, true, false, false); }), "");
  EXPECT_TRUE(telemetry.data.context);
  note_restart_cause(telemetry, false, true, false);
  EXPECT_FALSE(telemetry.data.context);
  EXPECT_FALSE(telemetry.data.pending_gap_cause);
}

}  // namespace
}  // namespace vantoro::service
