/*
 * Tests the plan cache: the digest from index_plan, save_plans' change flag and its file rewrite
 * on every call, load_plans' all-or-nothing read, and the windows plan_occurrences returns. Each
 * file test first sets up a testing::TempRoot. plan() builds a one-class, one-rule plan whose
 * schedule version can be varied to force a digest change. For every damaged plans.json,
 * load_plans gives an empty cache and a plans.json.corrupt appears. The one exception is a plan of
 * a newer schema version, which is dropped alone while the others load.
 */
#include "service/lessons/plan_cache.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "shared/json/json.h"
#include "shared/time/text.h"
#include "testing/file_text.h"
#include "testing/plan_builder.h"
#include "testing/temp_root.h"

namespace vantoro::service {
namespace {

using namespace std::chrono_literals;
using testing::PlanBuilder;

constexpr std::string_view kAccount = "0b7c5c2e-0d0f-4c59-9a8e-3f1f0e6c2a11";
constexpr std::string_view kOther = "9f0e1d2c-3b4a-4958-8776-655443322110";

// The parse result is dereferenced without a check, so only well-formed timestamp text may be
// passed.
time::Instant at(std::string_view text) { return *time::parse_timestamp(text); }

// One profile "p", one class "c" with schedule version VERSION, and one rule on day 1 from 08:00
// to 09:00; changing VERSION changes the digest.
records::StudentSnapshot plan(std::uint64_t version = 1) {
  return PlanBuilder()
      .teacher_profile("p")
      .school_class("c", version)
      .rule("r", "c", "p", 1, "08:00", "09:00")
      .snapshot();
}

TEST(IndexPlan, MapsEachClassToItsScheduleVersionTheLaterOneWinning) {
  // Class b appears twice and the digest keeps its later version, 9; the expected text also shows
  // the keys come out as a before b.
  auto snapshot = PlanBuilder().school_class("b", 4).school_class("a", 2).school_class("b", 9).snapshot();
  EXPECT_EQ(json::to_string(index_plan(snapshot)), R"({"classes":{"a":2,"b":9}})");
  EXPECT_EQ(json::to_string(index_plan(PlanBuilder().snapshot())), R"({"classes":{}})");
}

TEST(SavePlans, ReportsADigestChangeAndRewritesTheFileEveryTime) {
  testing::TempRoot root;
  PlanCache cache;
  // The first plan for an account counts as changed.
  EXPECT_TRUE(save_plans(cache, kAccount, plan()));
  const std::string first = testing::read_or_empty(kPlansFile);
  EXPECT_EQ(first, json::to_string(cache));

  // With the file removed, an unchanged plan still writes it again, while save_plans returns
  // false.
  ASSERT_TRUE(platform::remove_file(kPlansFile).ok());
  EXPECT_FALSE(save_plans(cache, kAccount, plan()));
  EXPECT_EQ(testing::read_or_empty(kPlansFile), first);

  // A profile rename is not in the digest, so the result is false, yet the cache still takes the
  // renamed plan.
  auto renamed = plan();
  renamed.teacher_profiles[0].name = "Neu";
  EXPECT_FALSE(save_plans(cache, kAccount, renamed));
  EXPECT_EQ(cache.at(std::string(kAccount)).teacher_profiles[0].name, "Neu");
  // Schedule version 1 to 2 changes the digest, and a new account is always a first plan, so both
  // return true.
  EXPECT_TRUE(save_plans(cache, kAccount, plan(2)));
  EXPECT_TRUE(save_plans(cache, kOther, plan(2)));
  // What was written must read back equal to the in-memory cache.
  EXPECT_EQ(load_plans(), cache);
}

TEST(SavePlans, ADeletedStateFolderIsMadeAgain) {
  testing::TempRoot root;
  PlanCache cache;
  (void)save_plans(cache, kAccount, plan());
  // The whole state folder is deleted, so the next save has to make it before writing.
  ASSERT_TRUE(platform::remove_tree(R"(C:\ProgramData\Vantoro\state)").ok());
  (void)save_plans(cache, kAccount, plan());
  EXPECT_EQ(load_plans(), cache);
}

// Only validated plans are written, so anything else is damage (kept aside, nothing loaded); only a plan of a
// newer version, which a newer program may have kept with members of its own, is dropped alone.
TEST(LoadPlans, AllOrNothingAndOnlyANewerPlanIsDropped) {
  // good is valid; bad fails validation through day 8; newer has schema version 2 and an extra
  // "rooms" member.
  const std::string good = json::to_string(plan());
  auto invalid = plan();
  invalid.schedules[0].day = 8;
  const std::string bad = json::to_string(invalid);
  auto later = plan();
  later.schema_version = 2;
  std::string newer = json::to_string(later);
  // Position 1 puts the extra member right after the opening brace.
  newer.insert(1, R"("rooms":[],)");
  struct Case {
    std::string text;
    std::size_t entries;
    bool aside;
  };
  // Each case gives the file text, the entries expected and whether a .corrupt file appears. Empty
  // text and a trailing "x" do not parse, while trailing whitespace does. An incomplete plan, an
  // invalid day or the account key "x" fail everything. Only the newer plan is dropped alone,
  // leaving one entry. A top-level array is refused.
  const Case cases[] = {
      {"", 0, true},
      {"{}", 0, false},
      {"{\"" + std::string(kAccount) + "\":" + good + "} \n", 1, false},
      {"{\"" + std::string(kAccount) + "\":" + good + "}x", 0, true},
      {"{\"" + std::string(kAccount) + "\":" + good + ",\"" + std::string(kOther) +
           "\":{\"schema_version\":1}}",
       0, true},
      {"{\"" + std::string(kAccount) + "\":" + good + ",\"" + std::string(kOther) + "\":" + bad + "}", 0,
       true},
      {"{\"" + std::string(kAccount) + "\":" + good + ",\"" + std::string(kOther) + "\":" + newer + "}", 1,
       false},
      {"{\"" + std::string(kAccount) + "\":" + good + ",\"x\":" + good + "}", 0, true},
      {"[]", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    testing::TempRoot root;
    // write_file needs the folder to exist already.
    ASSERT_TRUE(platform::create_directories(R"(C:\ProgramData\Vantoro\state)").ok());
    ASSERT_TRUE(platform::write_file(kPlansFile, c.text).ok());
    const PlanCache loaded = load_plans();
    EXPECT_EQ(loaded.size(), c.entries);
    if (c.entries == 1) {
      EXPECT_TRUE(loaded.contains(kAccount));
    }
    // The .corrupt file appears exactly in the cases where the text was set aside.
    EXPECT_EQ(platform::path_exists(std::string(kPlansFile) + ".corrupt"), c.aside);
  }
}

// Each lesson becomes "schedule_id@start". std::get throws if a lesson is not a ScheduledLesson.
std::vector<std::string> ids(const std::vector<LessonOccurrence>& occurrences) {
  std::vector<std::string> out;
  for (const LessonOccurrence& o : occurrences) {
    const auto& lesson = std::get<records::ScheduledLesson>(o.lesson);
    out.push_back(lesson.schedule_id + "@" + lesson.start);
  }
  return out;
}

// Rule day 1 is Monday and day 7 is Sunday. "no-profile" names a profile the plan lacks, so it
// never appears in any case.
TEST(PlanOccurrences, Windows) {
  // 2025-03-10 is a Monday.
  const auto snapshot = PlanBuilder()
                            .teacher_profile("p")
                            .school_class("c")
                            .rule("running", "c", "p", 1, "07:30", "08:30")
                            .rule("starting", "c", "p", 1, "08:00", "09:00")
                            .rule("ended", "c", "p", 1, "07:00", "08:00")
                            .rule("later", "c", "p", 1, "08:01", "09:00")
                            .rule("no-profile", "c", "gone", 1, "07:45", "09:00")
                            .rule("sunday", "c", "p", 7, "22:00", "23:00")
                            .snapshot();
  const auto monday8 = at("2025-03-10T08:00:00Z");
  struct Case {
    const char* name;
    time::Instant at;
    time::Instant until;
    std::vector<std::string> expected;
  };
  // At 08:00, "ended" (until 08:00) has ended and "later" (08:01) starts after UNTIL. At 09:30
  // every Monday lesson and the previous Sunday's have ended. At 22:30 on Sunday that lesson still
  // runs. The week ahead stops before next Monday's 08:01 lesson. Thirty days plus the 24 h
  // look-back plus 1 ms exceeds the expansion's limit. An UNTIL 24 h and 1 ms before AT puts the
  // window's end exactly on its start. At either end of time, checked_add fails.
  const Case cases[] = {
      {"monday 08:00",
       monday8,
       monday8,
       {"running@2025-03-10T07:30:00.000Z", "starting@2025-03-10T08:00:00.000Z"}},
      {"a day back", at("2025-03-10T09:30:00Z"), at("2025-03-10T09:30:00Z"), {}},
      {"yesterday's still running",
       at("2025-03-09T22:30:00Z"),
       at("2025-03-09T22:30:00Z"),
       {"sunday@2025-03-09T22:00:00.000Z"}},
      {"the week ahead",
       monday8,
       monday8 + 24h * 7,
       {"running@2025-03-10T07:30:00.000Z", "starting@2025-03-10T08:00:00.000Z",
        "later@2025-03-10T08:01:00.000Z", "sunday@2025-03-16T22:00:00.000Z", "ended@2025-03-17T07:00:00.000Z",
        "running@2025-03-17T07:30:00.000Z", "starting@2025-03-17T08:00:00.000Z"}},
      {"thirty days", monday8, monday8 + 24h * 30, {}},
      {"until a day and more before at", monday8, monday8 - 24h - 1ms, {}},
      {"at the start of time", time::kEarliestInstant, time::kEarliestInstant, {}},
      {"at the end of time", time::kLatestInstant, time::kLatestInstant, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ids(plan_occurrences(snapshot, c.at, c.until)), c.expected);
  }
}

TEST(PlanOccurrences, CarryTheClassProfileAndInstants) {
  // The Europe/Zurich rule is placed in local time: 08:30-09:15 there comes out as 07:30Z-08:15Z
  // on this date.
  const auto snapshot = PlanBuilder()
                            .teacher_profile("p", records::Mode::Allowlist)
                            .school_class("c")
                            .rule("r", "c", "p", 1, "08:30", "09:15", "Europe/Zurich")
                            .snapshot();
  // At 07:40Z the lesson began ten minutes earlier and has not ended, so it is found.
  const auto found = plan_occurrences(snapshot, at("2025-03-10T07:40:00Z"), at("2025-03-10T07:40:00Z"));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].class_id, "c");
  EXPECT_EQ(found[0].lesson, (records::Lesson{records::ScheduledLesson{"r", "2025-03-10T07:30:00.000Z"}}));
  EXPECT_EQ(found[0].start, at("2025-03-10T07:30:00Z"));
  EXPECT_EQ(found[0].end, at("2025-03-10T08:15:00Z"));
  // The profile travels as its JSON value, not as a record.
  EXPECT_EQ(found[0].profile, json::to_value(snapshot.teacher_profiles[0]));
}

}  // namespace
}  // namespace vantoro::service
