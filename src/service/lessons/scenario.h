#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/lessons/lesson_state.h"
#include "shared/result.h"

// Scenarios: a starting state and a list of lesson steps, written as JSON, replayed with predictable fact
// ids. The step tests are scenarios with their expected output, and vantoro-lesson-replay replays one by
// hand.
//
//   {"description": "...",
//    "saved": {<lessons.json>}, "runtime": {"idle_since": "...", "is_locked": true, ...},
//    "steps": [{"step": "switch_lesson", "student": "anna", "lesson": {...}, "auto": false,
//               "ends_at": "...", "now": "..."}, ...]}
//
// A step names a lesson step and gives its arguments under the names the step declares; the step's time
// ("now" or "t") is "now". The step "runtime" shows the runtime state at that point.
namespace vantoro::service {

// What one step gave: its entries in order and, for a step with a result, that result as JSON.
struct StepOutcome {
  LedgerEntries entries;
  std::optional<std::string> result;
};

struct ScenarioStep {
  std::string name;
  std::function<StepOutcome(LedgerState&)> run;
};

struct Scenario {
  records::Saved saved;
  LessonRuntime runtime;
  std::vector<ScenarioStep> steps;
};

// Reads a scenario. A scenario that does not read gives a message that names the step and the field.
Result<Scenario> read_scenario(std::string_view text);

// Replays SCENARIO: per step a line "# <number> <step>", its entries one per line as
// "<account or *> <logbook entry JSON>", its result as "= <JSON>"; then "# saved" and "# runtime" with the
// final state.
std::string replay_scenario(const Scenario& scenario);

// Fact-id bytes from a counter: the n-th id ends in n, so ids are predictable and never repeat.
RandomFill counting_random();

}  // namespace vantoro::service
