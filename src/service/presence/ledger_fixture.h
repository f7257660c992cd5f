#pragma once

// A ledger on a fake clock and a memory registry in a fresh root, with the logbooks it appends to read back
// from disk. Header only: shared by the ledger's unit tests.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/registry.h"
#include "platform/session.h"
#include "service/presence/ledger.h"
#include "shared/json/json.h"
#include "shared/time/text.h"
#include "testing/fake_clock.h"
#include "testing/file_text.h"
#include "testing/plan_builder.h"
#include "testing/temp_root.h"

namespace vantoro::service::testkit {

inline constexpr std::string_view kLena = "0b7c5c2e-0d0f-4c59-9a8e-3f1f0e6c2a11";
inline constexpr std::string_view kMax = "9f0e1d2c-3b4a-4958-8776-655443322110";
inline constexpr std::string_view kLenaSid = "S-1-5-21-0-0-0-1000";

inline std::string logbook_path(std::string_view account) {
  return std::string(kLogbookDir) + "\\" + std::string(account) + ".jsonl";
}

// A member's text; empty when it is missing or not a text.
inline std::string member_text(const json::Value& object, std::string_view key) {
  const json::Value* member = object.find(key);
  return member != nullptr && member->as_string() != nullptr ? *member->as_string() : "";
}

// The facts of an account's logbook, line by line (a fact closed later appears again with its end).
inline std::vector<json::Value> logbook_facts(std::string_view account) {
  std::vector<json::Value> out;
  for (const std::string& line :
       vantoro::testing::lines_of(vantoro::testing::read_or_empty(logbook_path(account)))) {
    auto value = json::parse(line);
    if (!value) continue;
    if (const json::Value* fact = value->find("fact")) out.push_back(*fact);
  }
  return out;
}

// Two lessons on Mondays, 08:00 to 08:30 ("first") and 08:30 to 09:00 ("second"), in class "c" with profile
// "p".
inline records::StudentSnapshot two_monday_lessons() {
  return testing::PlanBuilder()
      .teacher_profile("p")
      .school_class("c")
      .rule("first", "c", "p", 1, "08:00", "08:30")
      .rule("second", "c", "p", 1, "08:30", "09:00")
      .snapshot();
}

class LedgerTest : public ::testing::Test {
 protected:
  // Monday 2025-03-10 08:00 UTC.
  LedgerTest() : clock(std::chrono::sys_days{std::chrono::year{2025} / 3 / 10} + std::chrono::hours(8)) {
    ledger = std::make_unique<Ledger>("7", AccountsState(clock, *registry), load_clock_reference("7", clock));
  }

  time::Instant now() { return clock_now(*ledger->clock); }

  // The entries of an account's logbook after its start lines, as compact JSON of their payload.
  std::vector<std::string> entries(std::string_view account) {
    std::vector<std::string> out;
    for (const std::string& line :
         vantoro::testing::lines_of(vantoro::testing::read_or_empty(logbook_path(account)))) {
      auto value = json::parse(line);
      if (!value) continue;
      for (const char* key : {"fact", "settings", "clock", "plan"}) {
        if (const json::Value* payload = value->find(key))
          out.push_back(std::string(key) + " " + json::to_string(*payload));
      }
    }
    return out;
  }

  std::vector<json::Value> facts(std::string_view account) { return logbook_facts(account); }

  static std::string text_of(const json::Value& object, std::string_view key) {
    return member_text(object, key);
  }

  // The console's user; none: a console session with nobody signed in.
  static void console(std::optional<std::string> sid) {
    ASSERT_TRUE(
        platform::write_console_stand_in(platform::ConsoleStandIn{1, std::move(sid), false, {}}).ok());
  }

  vantoro::testing::TempRoot root;
  vantoro::testing::FakeClock clock;
  std::unique_ptr<platform::Registry> registry = platform::memory_registry();
  std::unique_ptr<Ledger> ledger;
};

}  // namespace vantoro::service::testkit
