/*
 * Runs every scenario file under the scenario folder through read_scenario and replay_scenario,
 * one test per file, and compares the output byte for byte with the .expected file beside it.
 * Further tests check three things. Replayed fact ids must keep the UUID version-4 form although
 * counting_random makes them. counting_random must put its call number in the last byte. Malformed
 * scenario text must be refused with exactly the expected message, naming the step and the field.
 */
#include "service/lessons/scenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vantoro::service {
namespace {

namespace fs = std::filesystem;

const fs::path kScenarioDir = VANTORO_LESSON_SCENARIOS;

std::string read_host_file(const fs::path& path) {
  // Binary mode keeps line endings as stored, so the comparison with the replay output is exact. A
  // file that cannot be opened yields an empty string rather than an error.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every scenario file below the folder, as a path relative to it.
std::vector<std::string> scenario_files() {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(kScenarioDir)) {
    if (entry.is_regular_file() && entry.path().extension() == ".json") {
      files.push_back(fs::relative(entry.path(), kScenarioDir).generic_string());
    }
  }
  // Sorting fixes the test order, since recursive_directory_iterator yields entries in no
  // specified order.
  std::sort(files.begin(), files.end());
  return files;
}

std::string test_name(const testing::TestParamInfo<std::string>& info) {
  // Example: "idle/lock-screen.json" loses its extension to become "idle/lock-screen". Each
  // character that is not a letter or digit then becomes '_', giving "idle_lock_screen", a name
  // gtest accepts.
  std::string name = fs::path(info.param).replace_extension().generic_string();
  // The cast to unsigned char keeps std::isalnum defined for bytes above 127 in UTF-8 file names.
  std::replace_if(
      name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name;
}

class ScenarioReplay : public testing::TestWithParam<std::string> {};

// Each scenario replays to the output written beside it (<name>.expected).
TEST_P(ScenarioReplay, GivesItsExpectedEntriesAndState) {
  const fs::path file = kScenarioDir / GetParam();
  Result<Scenario> scenario = read_scenario(read_host_file(file));
  ASSERT_TRUE(scenario) << scenario.message();
  const fs::path expected = fs::path(file).replace_extension(".expected");
  // Checked before comparing, so a missing .expected file fails with its path instead of being
  // compared as an empty string.
  ASSERT_TRUE(fs::exists(expected)) << expected;
  EXPECT_EQ(replay_scenario(*scenario), read_host_file(expected));
}

// Gives each scenario file one test instance named by test_name. The list is gathered when the
// suite is registered, so a file added later is picked up on the next run.
INSTANTIATE_TEST_SUITE_P(Lessons, ScenarioReplay, testing::ValuesIn(scenario_files()), test_name);

// The replayed ids have the form of real ones: the version and variant digits survive the counting source.
TEST(ScenarioReplay, FactIdsAreWellFormed) {
  std::size_t seen = 0;
  for (const std::string& name : scenario_files()) {
    Result<Scenario> scenario = read_scenario(read_host_file(kScenarioDir / name));
    ASSERT_TRUE(scenario) << name << ": " << scenario.message();
    const std::string output = replay_scenario(*scenario);
    constexpr std::string_view kKey = "\"id\":\"";
    // Finds each "id":" key in the replay text. Searching again from at + 1 moves past this match
    // to the next one.
    for (std::size_t at = output.find(kKey); at != std::string::npos; at = output.find(kKey, at + 1)) {
      // The id runs from just after the six-character key up to the next quote. Example: at = 10
      // with the quote at 52 gives substr(16, 52 - 10 - 6 = 36).
      const std::string id =
          output.substr(at + kKey.size(), output.find('"', at + kKey.size()) - at - kKey.size());
      ASSERT_EQ(id.size(), 36u) << name << ": " << id;
      // In the 8-4-4-4-12 layout, index 14 opens the third group (the version digit) and index 19
      // opens the fourth (the variant digit, one of 8, 9, a or b).
      EXPECT_EQ(id[14], '4') << id;
      EXPECT_NE(std::string_view("89ab").find(id[19]), std::string_view::npos) << id;
      ++seen;
    }
  }
  // Keeps the test from passing with nothing checked: at least one id must appear across all
  // scenarios.
  EXPECT_GT(seen, 0u);
}

TEST(ScenarioReplay, CountingIdsEndInTheirNumber) {
  const RandomFill random = counting_random();
  std::vector<std::uint8_t> bytes(16);
  // Both calls fill the same 16 bytes, each overwriting the whole buffer. After the second call
  // the buffer holds id number 2: fifteen zero bytes and a last byte of 2.
  random(bytes);
  random(bytes);
  EXPECT_EQ(bytes.back(), 2);
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), 15);
}

struct Malformed {
  const char* name;
  const char* text;
  const char* message;
};

class MalformedScenario : public testing::TestWithParam<Malformed> {};

// A scenario that does not read names the step and the field.
TEST_P(MalformedScenario, IsRefusedNamingTheStepAndField) {
  // The text goes straight to read_scenario, so these cases test the reader's messages without any
  // file.
  Result<Scenario> scenario = read_scenario(GetParam().text);
  ASSERT_FALSE(scenario);
  EXPECT_EQ(scenario.message(), GetParam().message);
}

// Each case's name becomes its test name, and its message must match exactly. That includes the
// parser's own wording for JSON and type errors and the 1-based step number, which UnknownStep
// shows by failing on step 2.
INSTANTIATE_TEST_SUITE_P(
    Lessons, MalformedScenario,
    testing::Values(
        Malformed{"NotJson", "[", "Szenario ist kein JSON: EOF while parsing a list at line 1 column 1"},
        Malformed{"NotAnObject", "[]", "Szenario ist kein JSON-Objekt"},
        Malformed{"NoSteps", R"({})", R"(Feld "steps": fehlt)"},
        Malformed{"UnknownTopField", R"({"steps":[],"stepz":1})", R"(unbekanntes Feld "stepz")"},
        Malformed{"UnknownRuntimeField", R"({"runtime":{"is_lockd":true},"steps":[]})",
                  R"(Feld "runtime": unbekanntes Feld "is_lockd")"},
        Malformed{"WrongSavedType", R"({"saved":{"current":5},"steps":[]})",
                  R"(Feld "saved": invalid type: integer `5`, expected struct Current)"},
        Malformed{"StepNotAnObject", R"({"steps":[3]})", "Schritt 1: kein Objekt"},
        Malformed{"StepWithoutName", R"({"steps":[{"now":"2025-03-04T07:00:00Z"}]})",
                  R"(Schritt 1, Feld "step": fehlt oder ist kein Text)"},
        Malformed{"UnknownStep", R"({"steps":[{"step":"current_lesson_summary"},{"step":"jump"}]})",
                  R"(Schritt 2: unbekannter Schritt "jump")"},
        Malformed{"MissingNow", R"({"steps":[{"step":"end_device_idle"}]})",
                  R"(Schritt 1 (end_device_idle), Feld "now": fehlt)"},
        Malformed{"UnreadableNow", R"({"steps":[{"step":"end_device_idle","now":"7:00"}]})",
                  R"(Schritt 1 (end_device_idle), Feld "now": input contains invalid characters)"},
        Malformed{"UnknownStepField",
                  R"({"steps":[{"step":"current_lesson_summary","now":"2025-03-04T07:00:00Z"}]})",
                  R"(Schritt 1 (current_lesson_summary), unbekanntes Feld "now")"},
        Malformed{
            "UnknownEvent",
            R"({"steps":[{"step":"apply_device_state_event","event":"Logon","now":"2025-03-04T07:00:00Z"}]})",
            "Schritt 1 (apply_device_state_event), Feld \"event\": unknown variant `Logon`, expected one of "
            "`SessionLock`, `SessionUnlock`, `DisplayOff`, `DisplayOn`, `Suspend`, `Resume`, "
            "`SessionLogoff`, `SessionLogon`, `Shutdown`"},
        Malformed{"UnknownGapField", R"({"steps":[{"step":"apply_reconciliation","now":"2025-03-04T07:00:00Z",
                   "gaps":[{"cause":"NotRunning","frm":"2025-03-04T06:00:00Z"}]}]})",
                  R"(Schritt 1 (apply_reconciliation), Feld "gaps": unbekanntes Feld "frm")"}),
    [](const testing::TestParamInfo<Malformed>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantoro::service
