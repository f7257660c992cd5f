// The command registry: the table of names, how calls are refused before any body runs, and where bodies run.
#include "desktop/commands/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "desktop/commands/binding.h"
#include "desktop/commands/command_fixture.h"
#include "desktop/commands/recording_app.h"
#include "desktop/commands/test_services.h"
#include "testing/pause_clock.h"

namespace vantoro::desktop::commands {
namespace {

using std::chrono::seconds;

// A pipe whose service answers every request with REPLY, optionally only once the test opens the gate.
class ScriptedPipe final : public PipeOpener {
 public:
  // One Success line ending in a newline, returned as read_line's result by every connection.
  std::string reply = "{\"Success\":\"OK\"}\n";
  // Atomic because task threads open connections; refusal tests check that it stays zero.
  std::atomic<int> attempts{0};
  std::shared_future<void> gate;  // when valid, reads wait for it

  Result<std::unique_ptr<PipeConnection>> open() override {
    ++attempts;
    return std::unique_ptr<PipeConnection>(std::make_unique<Connection>(*this));
  }

 private:
  class Connection final : public PipeConnection {
   public:
    explicit Connection(ScriptedPipe& pipe) : pipe_(pipe) {}
    Status write_all(std::string_view) override { return {}; }
    Result<std::string> read_line() override {
      // Holds the reading task here until the test sets the promise, so the test can observe that
      // no answer exists yet.
      if (pipe_.gate.valid()) pipe_.gate.wait();
      return pipe_.reply;
    }

   private:
    ScriptedPipe& pipe_;
  };
};

class RegistryTest : public ::testing::Test {
 protected:
  // Dispatches one call and waits for its answer.
  UiReply call(std::string_view name, std::string_view arguments, std::span<const CommandRow> table = {}) {
    return await_reply([&](ReplyFn reply) { dispatch(name, arguments, std::move(reply), table); });
  }
  void dispatch(std::string_view name, std::string_view arguments, ReplyFn reply,
                std::span<const CommandRow> table = {}) {
    // An empty span stands for the app's own table, so a test's own table needs at least one row.
    if (table.empty()) {
      dispatch_ui_command(name, arguments, context, tasks, std::move(reply));
    } else {
      dispatch_with_table(table, name, arguments, context, tasks, std::move(reply));
    }
  }
  // Waits for every task started by the test to end before the members that those tasks refer to
  // through the context are destroyed.
  void TearDown() override { EXPECT_TRUE(tasks.wait_idle(seconds(20))); }

  ScriptedPipe pipe;
  testing::PauseClock clock;
  RecordingApp app;
  RecordingConsole console;
  TestServices services{clock, console};
  // The context refers to pipe, clock, app, console and services, which are declared above it and
  // so are built first.
  CommandContext context{{pipe, clock}, app, console, services.local};
  // Declared last, so it is destroyed before the members its tasks use.
  TaskRuntime tasks;
};

TEST_F(RegistryTest, TheTableHoldsTheThirtyFourCommandsWithTheirKeys) {
  struct Expected {
    std::string_view name;
    std::vector<std::string_view> keys;
    Runs runs;
    bool built;
  };
  const Runs task = Runs::Task;
  const Runs inline_ = Runs::Inline;
  const std::vector<Expected> expected = {
      {"start_allowlist_mode", {"allowedApps", "timerSeconds", "lockType"}, task, true},
      {"start_blocklist_mode", {"blockedApps", "timerSeconds", "lockType"}, task, true},
      {"start_website_blocking", {"mode", "domains"}, task, true},
      {"stop_website_blocking", {}, task, true},
      {"end_session", {}, task, true},
      {"get_session_status", {}, task, true},
      {"set_telemetry_context", {"deviceToken", "sessionId", "supabaseUrl", "anonKey"}, task, true},
      {"defer_update", {}, task, true},
      {"get_plan", {"student", "refresh"}, task, true},
      {"get_lesson", {}, task, true},
      {"refresh_lesson", {}, task, true},
      {"lesson_join", {"student", "sessionId", "auto"}, task, true},
      {"lesson_join_planned", {"student", "lesson"}, task, true},
      {"lesson_leave", {}, task, true},
      {"lesson_decision", {"student", "lesson", "decision", "endsAt", "retract"}, task, true},
      {"lesson_settings", {"student", "autoJoin", "signedIn"}, task, true},
      {"get_decisions", {"student"}, task, true},
      {"register_device_account", {"accessToken", "deviceToken"}, task, true},
      {"get_protection_health", {}, task, true},
      {"heal_protection", {}, task, true},
      {"get_autostart_enabled", {}, task, true},
      {"set_autostart_enabled", {"enabled"}, task, true},
      {"write_ui_log", {"message"}, task, true},
      {"get_installed_apps", {}, task, true},
      {"get_app_icons", {"sources"}, task, true},
      {"release_browser_for_setup", {"exe"}, task, true},
      {"open_url_in_browser", {"exe", "url", "profile"}, task, true},
      {"read_own_profiles", {"environment", "userId"}, inline_, true},
      {"write_own_profiles", {"environment", "userId", "profiles"}, inline_, true},
      {"remove_student_snapshot", {"environment", "userId"}, inline_, true},
      {"project_class_schedule", {"snapshot", "from", "until"}, inline_, true},
      {"get_notification_block", {}, inline_, true},
      {"notify_upcoming_teacher_session", {"occurrenceKey", "className", "startsAtLabel"}, inline_, true},
      {"get_initial_deep_link", {}, inline_, true},
  };
  // Rows are compared by index, so the table's order is part of what this test fixes.
  const auto table = command_table();
  // ASSERT stops the test on a size mismatch, since the loop indexes both lists.
  ASSERT_EQ(table.size(), expected.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].name, expected[i].name);
    EXPECT_EQ(std::vector<std::string_view>(table[i].keys.begin(), table[i].keys.end()), expected[i].keys)
        << expected[i].name;
    EXPECT_EQ(table[i].runs, expected[i].runs) << expected[i].name;
    // Every expected row is built, so any row left with a null prepare fails here.
    EXPECT_EQ(table[i].prepare != nullptr, expected[i].built) << expected[i].name;
  }
}

// The names in the front end's list of the commands it calls (COMMAND_NAMES in its command layer).
std::vector<std::string> front_end_command_names() {
  // If the file cannot be opened, the text is empty, both searches return npos and no names come
  // back.
  std::ifstream file(VANTORO_FRONTEND_COMMANDS);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto start = text.find("COMMAND_NAMES");
  // Searching from start bounds the list at the first "];" after COMMAND_NAMES.
  const auto end = text.find("];", start);
  std::vector<std::string> names;
  if (start == std::string::npos || end == std::string::npos) return names;
  // Each pair of double quotes between start and end yields one name; quote moves to the closing
  // quote so the next search starts past it, so ["a", "b"] yields a and b.
  for (auto quote = text.find('"', start); quote < end; quote = text.find('"', quote + 1)) {
    const auto close = text.find('"', quote + 1);
    names.push_back(text.substr(quote + 1, close - quote - 1));
    quote = close;
  }
  return names;
}

TEST_F(RegistryTest, EveryCommandTheFrontEndCallsIsInTheTable) {
  const auto names = front_end_command_names();
  EXPECT_EQ(names.size(), 32u);  // all but stop_website_blocking and set_telemetry_context
  for (const auto& name : names) {
    const auto table = command_table();
    EXPECT_TRUE(std::any_of(table.begin(), table.end(), [&](const CommandRow& row) {
      return row.name == name;
    })) << name;
  }
}

TEST_F(RegistryTest, OnlyTheExactNameIsFound) {
  // A changed case, a trailing space, a prefix, the empty name and camelCase are all unknown,
  // since names must match whole and byte for byte.
  for (std::string_view name : {"Start_blocklist_mode", "start_blocklist_mode ", "start_blocklist", "",
                                "getPlan", "Heal_protection"}) {
    EXPECT_EQ(call(name, "{}"), UiReply::reject("Command " + std::string(name) + " not found"));
  }
  // No refused call reached the pipe.
  EXPECT_EQ(pipe.attempts, 0);
}

TEST_F(RegistryTest, BadArgumentsAreRefusedBeforeAnyBodyRuns) {
  struct Row {
    std::string_view command;
    std::string arguments;
    std::string rejection;
  };
  // Rejections for a single key put the key's name in the prefix; errors about the whole text omit
  // it.
  const std::string blocklist = "invalid args `timerSeconds` for command `start_blocklist_mode`: ";
  // Rows cover numbers out of the u32 range, wrong JSON types, missing keys, a bad element inside
  // a list, a lone surrogate escape, nested maps and structs, and argument texts that are not one
  // object or not JSON at all.
  const Row rows[] = {
      {"start_blocklist_mode", R"({"blockedApps":[],"timerSeconds":-1,"lockType":"timer"})",
       blocklist + "invalid value: integer `-1`, expected u32"},
      {"start_blocklist_mode", R"({"blockedApps":[],"timerSeconds":1500.5,"lockType":"timer"})",
       blocklist + "invalid type: floating point `1500.5`, expected u32"},
      {"start_blocklist_mode", R"({"blockedApps":[],"timerSeconds":"1500","lockType":"timer"})",
       blocklist + "invalid type: string \"1500\", expected u32"},
      {"start_blocklist_mode", R"({"blockedApps":[],"timerSeconds":4294967296,"lockType":"timer"})",
       blocklist + "invalid value: integer `4294967296`, expected u32"},
      {"start_blocklist_mode", R"({"blockedApps":[],"lockType":"timer"})",
       blocklist + "command start_blocklist_mode missing required key timerSeconds"},
      {"start_blocklist_mode", R"({"blockedApps":["a",1],"timerSeconds":1,"lockType":"timer"})",
       "invalid args `blockedApps` for command `start_blocklist_mode`: invalid type: integer `1`, expected a "
       "string"},
      {"start_blocklist_mode", R"({"blockedApps":[],"timerSeconds":1,"lockType":"\ud800"})",
       "invalid args for command `start_blocklist_mode`: unexpected end of hex escape at line 1 column 54"},
      {"get_plan", R"({"student":"s"})",
       "invalid args `refresh` for command `get_plan`: command get_plan missing required key refresh"},
      {"get_plan", R"({"student":"s","refresh":"true"})",
       "invalid args `refresh` for command `get_plan`: invalid type: string \"true\", expected a boolean"},
      {"lesson_settings", R"({"student":"s","signedIn":true})",
       "invalid args `autoJoin` for command `lesson_settings`: command lesson_settings missing required key "
       "autoJoin"},
      {"lesson_settings", R"({"student":"s","autoJoin":null})",
       "invalid args `autoJoin` for command `lesson_settings`: invalid type: null, expected a map"},
      {"lesson_settings", R"({"student":"s","autoJoin":{"c":1}})",
       "invalid args `autoJoin` for command `lesson_settings`: invalid type: integer `1`, expected a "
       "boolean"},
      {"lesson_settings", R"({"student":"s","autoJoin":{},"signedIn":0})",
       "invalid args `signedIn` for command `lesson_settings`: invalid type: integer `0`, expected a "
       "boolean"},
      {"lesson_join_planned", R"({"student":"s","lesson":null})",
       "invalid args `lesson` for command `lesson_join_planned`: invalid type: null, expected struct "
       "LessonRef"},
      {"lesson_join_planned", R"({"student":"s","lesson":{"session_id":7}})",
       "invalid args `lesson` for command `lesson_join_planned`: invalid type: integer `7`, expected a "
       "string"},
      {"lesson_decision", R"({"student":"s","decision":"skipped","endsAt":"x","retract":false})",
       "invalid args `lesson` for command `lesson_decision`: command lesson_decision missing required key "
       "lesson"},
      {"lesson_join", R"({"student":"s","sessionId":"x","auto":1})",
       "invalid args `auto` for command `lesson_join`: invalid type: integer `1`, expected a boolean"},
      {"register_device_account", R"({"deviceToken":"d"})",
       "invalid args `accessToken` for command `register_device_account`: command register_device_account "
       "missing required key accessToken"},
      {"end_session", "[]", "invalid args for command `end_session`: invalid type: sequence, expected a map"},
      {"end_session", "5",
       "invalid args for command `end_session`: invalid type: integer `5`, expected a map"},
      {"end_session", "{",
       "invalid args for command `end_session`: EOF while parsing an object at line 1 column 1"},
      {"end_session", "",
       "invalid args for command `end_session`: EOF while parsing a value at line 1 column 0"},
      {"end_session", "{} {}",
       "invalid args for command `end_session`: trailing characters at line 1 column 4"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(call(row.command, row.arguments), UiReply::reject(row.rejection)) << row.arguments;
  }
  EXPECT_EQ(pipe.attempts, 0);
  // Refusals print nothing; only bodies and thrown exceptions write to the console.
  EXPECT_TRUE(console.lines().empty());
}

TEST_F(RegistryTest, ATaskAnswersAfterTheHandlerHasReturned) {
  std::promise<void> open_gate;
  // The service's read waits on the gate, so the end_session task cannot finish before open_gate
  // is set.
  pipe.gate = open_gate.get_future().share();
  // An Error reply, so the answer checked below is a rejection carrying this text.
  pipe.reply = "{\"Error\":\"Während einer Lektion gelten die Regeln der Lehrperson.\"}\n";
  std::promise<UiReply> answered;
  const auto caller = std::this_thread::get_id();
  std::thread::id answered_on;
  dispatch("end_session", "{}", [&](UiReply reply) {
    answered_on = std::this_thread::get_id();
    answered.set_value(std::move(reply));
  });
  auto answer = answered.get_future();
  // Polls without waiting: dispatch has already returned, but the task is still held at the gate.
  EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  open_gate.set_value();
  ASSERT_EQ(answer.wait_for(seconds(20)), std::future_status::ready);
  // The service's Error text reaches the page unchanged as the rejection text.
  EXPECT_EQ(answer.get(), UiReply::reject("Während einer Lektion gelten die Regeln der Lehrperson."));
  // The answer was given on the task's thread, not on the thread that dispatched.
  EXPECT_NE(answered_on, caller);
  // The body printed its send line before the gate held it.
  EXPECT_EQ(console.lines(), std::vector<std::string>{"out: [UI] Sende 'EndSession' an Service..."});
}

// Bodies of a table of the test's own.
std::thread::id ran_on;
CommandResult note_thread(NoArgs, CommandContext&) {
  ran_on = std::this_thread::get_id();
  return std::string("null");
}
// Throws so that run's catch turns the exception into a rejection.
CommandResult broken(NoArgs, CommandContext&) { throw std::runtime_error("kaputt"); }

TEST_F(RegistryTest, InlineBodiesRunOnTheCallingThreadTasksOnTheirOwn) {
  // The test's own rows; passing a non-empty table makes dispatch use dispatch_with_table.
  static constexpr CommandRow kTable[] = {
      inline_row<NoArgs, note_thread>("here"),
      task_row<NoArgs, note_thread>("elsewhere"),
      inline_row<NoArgs, broken>("broken"),
  };
  std::optional<UiReply> inline_answer;
  dispatch(
      "here", "{}", [&](UiReply reply) { inline_answer = std::move(reply); }, kTable);
  // Answered before dispatch returned, on this thread.
  ASSERT_TRUE(inline_answer.has_value());
  EXPECT_EQ(*inline_answer, UiReply::resolve("null"));
  EXPECT_EQ(ran_on, std::this_thread::get_id());

  // call returns only once the task has answered, so ran_on was written by then.
  EXPECT_EQ(call("elsewhere", "{}", kTable), UiReply::resolve("null"));
  EXPECT_NE(ran_on, std::this_thread::get_id());

  // The exception's text goes into the rejection, and the same text reaches the error stream with
  // the [UI] prefix.
  EXPECT_EQ(call("broken", "{}", kTable), UiReply::reject("Befehl broken abgebrochen: kaputt"));
  EXPECT_EQ(console.lines(), std::vector<std::string>{"err: [UI] Befehl broken abgebrochen: kaputt"});
}

}  // namespace
}  // namespace vantoro::desktop::commands
