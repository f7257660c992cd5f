#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shared/records/plan.h"

namespace vantoro::testing {

// A valid plan for tests, built up by calls: teachers' profiles, classes and weekly rules (times as
// "HH:MM", the zone by its database name).
class PlanBuilder {
 public:
  PlanBuilder();

  PlanBuilder& teacher_profile(std::string id, records::Mode app_mode = records::Mode::Blocklist);
  PlanBuilder& school_class(std::string id, std::uint64_t schedule_version = 1);
  PlanBuilder& rule(std::string id, std::string class_id, std::string profile_id, std::uint32_t day,
                    std::string_view start, std::string_view end, std::string_view zone = "UTC");
  PlanBuilder& pause(std::string class_id, std::string_view first_day, std::string_view last_day);

  const records::StudentSnapshot& snapshot() const { return snapshot_; }

 private:
  records::StudentSnapshot snapshot_;
};

}  // namespace vantoro::testing
