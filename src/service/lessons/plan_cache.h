#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "service/session/lesson_occurrence.h"
#include "shared/json/value.h"
#include "shared/records/plan.h"
#include "shared/time/instant.h"

// The last good plan of every account, in memory and in plans.json, and its expansion into lessons.
namespace vantoro::service {

inline constexpr std::string_view kPlansFile = R"(C:\ProgramData\Vantoro\state\plans.json)";

// Account id to plan, in byte order of the ids; only plans that passed validation.
using PlanCache = std::map<std::string, records::StudentSnapshot, std::less<>>;

// The plan's digest: {"classes": {class id: schedule version}}; a later class with the same id wins.
json::Value index_plan(const records::StudentSnapshot& snapshot);

// Puts SNAPSHOT into CACHE for ACCOUNT and writes the whole cache to plans.json, also when nothing
// changed (failures ignored). True when the digest differs from the replaced plan's (a first plan counts
// as changed).
bool save_plans(PlanCache& cache, std::string_view account, records::StudentSnapshot snapshot);

// plans.json: all or nothing (a file that does not read whole gives an empty cache), then the entries
// that fail validation dropped one by one.
PlanCache load_plans();

// The plan's lessons that started at most a day before AT and no later than UNTIL and have not ended at
// AT, oldest first. A window the expansion refuses (over 31 days, or leaving the instant range) gives none.
std::vector<LessonOccurrence> plan_occurrences(const records::StudentSnapshot& snapshot, time::Instant at,
                                               time::Instant until);

}  // namespace vantoro::service
