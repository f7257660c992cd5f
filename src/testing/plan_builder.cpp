/*
 * Assembles a StudentSnapshot for tests through chained calls, each of which appends one record
 * and returns the builder. The snapshot starts at schema version 1 with a fixed generation time,
 * so plans are the same from run to run.
 */
#include "testing/plan_builder.h"

#include <gtest/gtest.h>

#include "shared/time/text.h"
#include "shared/time/zone.h"

namespace vantoro::testing {

PlanBuilder::PlanBuilder() {
  snapshot_.schema_version = 1;
  snapshot_.generated_at = *time::parse_timestamp("2025-03-01T07:00:00Z");
}

// Every profile gets the name "Profil <id>" and one exception, word.exe; the name is built before
// id is moved out.
PlanBuilder& PlanBuilder::teacher_profile(std::string id, records::Mode app_mode) {
  records::Profile profile;
  profile.name = "Profil " + id;
  profile.id = std::move(id);
  profile.app_mode = app_mode;
  profile.app_exceptions = {"word.exe"};
  snapshot_.teacher_profiles.push_back(std::move(profile));
  return *this;
}

PlanBuilder& PlanBuilder::school_class(std::string id, std::uint64_t schedule_version) {
  snapshot_.classes.push_back(
      records::Class{std::move(id), "Klasse", std::nullopt, "Frau Muster", schedule_version});
  return *this;
}

PlanBuilder& PlanBuilder::rule(std::string id, std::string class_id, std::string profile_id,
                               std::uint32_t day, std::string_view start, std::string_view end,
                               std::string_view zone) {
  // An unknown zone fails the test's expectation but still adds the rule, with a
  // default-constructed TimeZone.
  auto found = time::TimeZone::find(zone);
  EXPECT_TRUE(found.ok()) << zone;
  // Start and end are parsed and dereferenced, so they must be valid "HH:MM" text.
  snapshot_.schedules.push_back(records::Rule{std::move(id), std::move(class_id), std::move(profile_id), day,
                                              *time::parse_time_of_day(start), *time::parse_time_of_day(end),
                                              found.ok() ? *found : time::TimeZone{}});
  return *this;
}

PlanBuilder& PlanBuilder::pause(std::string class_id, std::string_view first_day, std::string_view last_day) {
  snapshot_.pauses.push_back(
      records::Pause{std::move(class_id), *time::parse_date(first_day), *time::parse_date(last_day)});
  return *this;
}

}  // namespace vantoro::testing
