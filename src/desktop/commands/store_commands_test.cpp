// The student's own profile store and the class-schedule projection, called as the page calls them.
#include "desktop/commands/store_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "desktop/commands/command_fixture.h"
#include "testing/plan_builder.h"

namespace vantoro::desktop::commands {
namespace {

namespace fs = std::filesystem;

// Each test runs against the fixture's root folder and a recording app whose data folder maps onto
// a host path under that root.
class StoreCommandsTest : public CommandFixture {
 protected:
  // The host folder of the app's data folder (RecordingApp's C:\Users\student\AppData\Roaming\app.vantoro).
  std::string store() const { return root.drive_c() + "/Users/student/AppData/Roaming/app.vantoro"; }
  // Profiles live at profiles/<environment>/<user>.json, one file per backend and account.
  std::string profile_file(std::string_view user = "u1") const {
    return store() + "/profiles/school.example.org/" + std::string(user) + ".json";
  }
  // The snapshot file of account u1 on school.example.org, which remove_student_snapshot deletes.
  std::string snapshot_file() const { return store() + "/snapshots/school.example.org/u1.json"; }

  // The names are pasted into the JSON text as they are, with no escaping.
  static std::string account(std::string_view environment, std::string_view user) {
    return R"({"environment":")" + std::string(environment) + R"(","userId":")" + std::string(user) + R"("})";
  }
  // Reads the profiles of USER on school.example.org through the command framework.
  UiReply read(std::string_view user = "u1") {
    return call("read_own_profiles", account("school.example.org", user));
  }
  // profiles_json goes in verbatim, so cases can send any JSON type, not only arrays.
  UiReply write(std::string_view profiles_json, std::string_view user = "u1") {
    return call("write_own_profiles", R"({"environment":"school.example.org","userId":")" +
                                          std::string(user) + R"(","profiles":)" +
                                          std::string(profiles_json) + "}");
  }
  // Reads bytes as they are, so line endings and non-ASCII bytes compare exactly. A file that
  // cannot be opened gives an empty string.
  static std::string text_of(const std::string& host) {
    std::ifstream file(host, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }
  // Creates the parent folders first, so a case can plant a file anywhere under the store.
  static void put(const std::string& host, std::string_view text) {
    fs::create_directories(fs::path(host).parent_path());
    std::ofstream(host, std::ios::binary) << text;
  }
};

// The account names that build file paths are checked by all three store commands before the file
// system is touched.
TEST_F(StoreCommandsTest, AccountNamesOutsideTheRulesAreRefusedAndNothingIsCreated) {
  struct Case {
    std::string environment;
    std::string user;
    bool accepted;
  };
  // A lowercase UUID with hyphens, the shape of a real user id.
  const std::string uuid = "3f2a9c1e-7b4d-4e8a-9f10-2c5b6d7e8f90";
  // Length limit 100: 100 is accepted, 101 is refused. Dots are allowed in an environment but not
  // in a user id ("a.b"). A user id of "-" is accepted. ".", "..", "-.-", separators, spaces,
  // non-ASCII, underscores and empty names are refused.
  const Case cases[] = {
      {"school.example-1.org", uuid, true},
      {std::string(100, 'e'), std::string(100, 'u'), true},
      {std::string(101, 'e'), "u", false},
      {"e", std::string(101, 'u'), false},
      {"sch\u00fcle.org", "u", false},
      {"..", "u", false},
      {".", "u", false},
      {"-.-", "u", false},
      {"a/b", "u", false},
      {"a\\b", "u", false},
      {"a b", "u", false},
      {"e", "-", true},
      {"e", "", false},
      {"", "u", false},
      {"e", "a.b", false},
      {"e", "..", false},
      {"e", "u_1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment + " / " + c.user);
    const std::string args = account(c.environment, c.user);
    // The same text for every refused name, whichever part is wrong.
    const UiReply invalid = UiReply::reject("Invalid cache account");
    if (c.accepted) {
      // A valid account with nothing stored reads null, and removing its absent snapshot succeeds.
      EXPECT_EQ(call("read_own_profiles", args), UiReply::resolve("null"));
      EXPECT_EQ(call("remove_student_snapshot", args), UiReply::resolve("null"));
    } else {
      EXPECT_EQ(call("read_own_profiles", args), invalid);
      EXPECT_EQ(call("remove_student_snapshot", args), invalid);
      // The account object with its closing brace cut off and a profiles member added, so the
      // write is judged on the same names.
      EXPECT_EQ(call("write_own_profiles", args.substr(0, args.size() - 1) + R"(,"profiles":[]})"), invalid);
    }
  }
  // No case, accepted or not, creates the store folder: reading and removing make nothing on the
  // way.
  EXPECT_FALSE(fs::exists(store()));
}

// Round trip of the profile file: format, key sorting and separation by account.
TEST_F(StoreCommandsTest, WrittenProfilesReadBackAsTheyWereSortedAndCompact) {
  // Before any write the reply is null, not []; the page relies on this to tell "never written"
  // from "written empty".
  EXPECT_EQ(read(), UiReply::resolve("null"));  // never written: null, not []
  EXPECT_EQ(write("[]"), UiReply::resolve("null"));
  // The file wraps the array in a version 1 object, written without whitespace.
  EXPECT_EQ(text_of(profile_file()), R"({"version":1,"profiles":[]})");
  EXPECT_EQ(read(), UiReply::resolve("[]"));

  // Object keys are sorted at every depth, the order of array elements is kept, and elements of
  // any JSON type are stored. "ü" stays as UTF-8, not as an escape.
  EXPECT_EQ(write(R"([{"b":1,"a":2}, {"z":{"y":[1.5,"ü",null],"x":true}}, "plain", 7])"),
            UiReply::resolve("null"));
  const std::string stored = R"([{"a":2,"b":1},{"z":{"x":true,"y":[1.5,"ü",null]}},"plain",7])";
  EXPECT_EQ(text_of(profile_file()), R"({"version":1,"profiles":)" + stored + "}");
  EXPECT_EQ(read(), UiReply::resolve(stored));
  // The temporary file used for the write is gone once the write has succeeded.
  EXPECT_FALSE(fs::exists(profile_file() + ".tmp"));

  // Accounts and backends keep their own files.
  EXPECT_EQ(read("u2"), UiReply::resolve("null"));
  // Another backend with the same user id reads its own, missing file.
  EXPECT_EQ(call("read_own_profiles", account("other.example.org", "u1")), UiReply::resolve("null"));

  // A write without a profiles key is refused by the argument reader before the store runs.
  EXPECT_EQ(
      call("write_own_profiles", account("school.example.org", "u1")),
      UiReply::reject("invalid args `profiles` for command `write_own_profiles`: command write_own_profiles "
                      "missing required key profiles"));
  // An object is refused where the profiles array is expected.
  EXPECT_EQ(write(R"({"a":1})"),
            UiReply::reject("invalid args `profiles` for command `write_own_profiles`: invalid type: map, "
                            "expected a sequence"));
  // The refused writes left the stored array as it was.
  EXPECT_EQ(read(), UiReply::resolve(stored));
}

// A file that is not what this program writes answers null, so the page seeds the store anew: the file goes
// aside first, with a line in the UI log.
TEST_F(StoreCommandsTest, FilesThatDoNotReadAreKeptAsideAndGiveNullButOtherReadFailuresAreReported) {
  // A case with an empty reason must read as it is and leave no log; otherwise the file is moved
  // aside and the log line ends with reason.
  struct Case {
    std::string_view content;
    std::string_view reply;
    std::string_view reason;  // the end of the UI log's line when the file is kept aside
  };
  // Three files read: keys in either order, the array form [version, profiles], and whitespace
  // around the object. Unknown or misspelled keys, a version other than 1 (including 1.0),
  // duplicate keys, a wrong type, missing profiles, trailing text, an empty file and bytes that
  // are not UTF-8 are set aside. The reasons carry the reader's positions.
  const Case cases[] = {
      {R"({"profiles":[{"b":1}],"version":1})", R"([{"b":1}])", ""},
      {R"([1,[{"b":1}]])", R"([{"b":1}])", ""},
      {" \r\n\t{\"version\":1,\"profiles\":[]}\n", "[]", ""},
      {R"({"version":1,"profiles":[],"x":0})", "null",
       "unknown field `x`, expected `version` or `profiles` at line 1 column 30"},
      {R"({"version":1,"prlfiles":[{"b":1}]})", "null",
       "unknown field `prlfiles`, expected `version` or `profiles` at line 1 column 23"},
      {R"({"version":2,"profiles":[{"b":1}],"colors":{}})", "null", "Version 2"},
      {R"({"version":0,"profiles":[]})", "null", "Version 0"},
      {R"({"version":1.0,"profiles":[]})", "null", "expected u32"},
      {R"({"version":1,"profiles":[],"version":1})", "null", "duplicate field `version`"},
      {R"({"version":1,"profiles":{}})", "null", "expected a sequence"},
      {R"({"version":1})", "null", "missing field `profiles` at line 1 column 13"},
      {R"([1,[],0])", "null", "trailing characters"},
      {R"({"version":1,"profiles":[]}x)", "null", "trailing characters"},
      {R"({"version":1,"profiles":[]}{})", "null", "trailing characters"},
      {"", "null", "EOF while parsing a value"},
      {"\xff", "null", "beiseitegelegt: "},
  };
  // Where the recording app's UI log lands on the host.
  const std::string ui_log = root.drive_c() + "/ProgramData/Vantoro/ui.log";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    // Each case starts with no log and no earlier .corrupt file, so what it finds was made by this
    // case.
    fs::remove(ui_log);
    fs::remove(profile_file() + ".corrupt");
    put(profile_file(), c.content);
    EXPECT_EQ(read(), UiReply::resolve(std::string(c.reply)));
    if (c.reason.empty()) {
      // A file that reads is left byte for byte, even in its array or whitespace form.
      EXPECT_EQ(text_of(profile_file()), c.content);  // never repaired
      EXPECT_FALSE(fs::exists(ui_log));
      continue;
    }
    // The bad file is moved, not copied: the profile path is free for the next write.
    EXPECT_FALSE(fs::exists(profile_file()));
    EXPECT_EQ(text_of(profile_file() + ".corrupt"), c.content);
    const std::string logged = text_of(ui_log);
    // The log line names the file and its new name before the reason.
    EXPECT_NE(
        logged.find("] [profiles] u1.json ist beschädigt und wurde als u1.json.corrupt beiseitegelegt: "),
        std::string::npos)
        << logged;
    EXPECT_NE(logged.find(std::string(c.reason)), std::string::npos) << logged;
    // The seeded profiles the page writes next leave the kept file alone.
    EXPECT_EQ(write("[]"), UiReply::resolve("null"));
    EXPECT_EQ(text_of(profile_file() + ".corrupt"), c.content);
  }
  // A file that is there but cannot be read: the page must not reseed over it.
  fs::remove(profile_file());
  // A directory at the file's path: the read fails with the system's "Is a directory" error
  // instead of answering null.
  fs::create_directories(profile_file());
  EXPECT_EQ(read(), UiReply::reject("Is a directory (os error 21)"));
  // A folder on the way that is a file: as good as missing.
  fs::remove_all(fs::path(profile_file()).parent_path());
  // The environment folder replaced by an empty file: the profile file cannot exist below it, so
  // the read answers null.
  put(fs::path(profile_file()).parent_path().string(), "");
  EXPECT_EQ(read(), UiReply::resolve("null"));
}

TEST_F(StoreCommandsTest, AFailedWriteLeavesTheOldFileWholeAndALeftoverTemporaryFileIsOverwritten) {
  // Stores one profile to start from.
  ASSERT_EQ(write(R"([{"id":"a"}])"), UiReply::resolve("null"));
  // What an interrupted write left behind is not read.
  put(profile_file() + ".tmp", "{\"version\":1,\"prof");
  // A half-written .tmp left from an interrupted write is ignored; the read takes the real file.
  EXPECT_EQ(read(), UiReply::resolve(R"([{"id":"a"}])"));
  // The next write replaces the leftover .tmp and then takes the place of the old file.
  EXPECT_EQ(write(R"([{"id":"b"}])"), UiReply::resolve("null"));
  EXPECT_EQ(read(), UiReply::resolve(R"([{"id":"b"}])"));
  EXPECT_FALSE(fs::exists(profile_file() + ".tmp"));

  // The temporary file cannot be made: the old content stays.
  fs::create_directories(profile_file() + ".tmp/x");
  // .tmp is a non-empty directory, so the temporary file cannot be created. The write fails with
  // the "Is a directory" error code the read case above shows.
  const UiReply failed = write(R"([{"id":"c"}])");
  EXPECT_FALSE(failed.resolved);
  EXPECT_TRUE(failed.value.ends_with("(os error 21)")) << failed.value;
  // The failed write left the earlier content readable.
  EXPECT_EQ(read(), UiReply::resolve(R"([{"id":"b"}])"));

  // The account's folder cannot be made.
  fs::remove_all(fs::path(profile_file("u3")).parent_path().parent_path());
  // The profiles folder replaced by a file, so u3's environment folder cannot be created. Either
  // of two system error codes is accepted.
  put(fs::path(profile_file("u3")).parent_path().parent_path().string(), "a file");
  const UiReply no_folder = write("[]", "u3");
  EXPECT_FALSE(no_folder.resolved);
  EXPECT_TRUE(no_folder.value.ends_with("(os error 17)") || no_folder.value.ends_with("(os error 20)"))
      << no_folder.value;
}

// Removal deletes the snapshot file and its .tmp sibling, and nothing else.
TEST_F(StoreCommandsTest, RemovingTheSnapshotTakesTheFileAndItsTemporarySibling) {
  const std::string args = account("school.example.org", "u1");
  // Nothing stored: removal succeeds and creates no folder.
  EXPECT_EQ(call("remove_student_snapshot", args), UiReply::resolve("null"));
  EXPECT_FALSE(fs::exists(store()));  // nothing made on the way

  // A lone .tmp sibling is deleted even without the main file.
  put(snapshot_file() + ".tmp", "x");
  EXPECT_EQ(call("remove_student_snapshot", args), UiReply::resolve("null"));
  EXPECT_FALSE(fs::exists(snapshot_file() + ".tmp"));

  put(snapshot_file(), "x");
  put(snapshot_file() + ".tmp", "x");
  EXPECT_EQ(call("remove_student_snapshot", args), UiReply::resolve("null"));
  EXPECT_FALSE(fs::exists(snapshot_file()));
  EXPECT_FALSE(fs::exists(snapshot_file() + ".tmp"));
  // The environment folder stays after both files are gone.
  EXPECT_TRUE(fs::exists(fs::path(snapshot_file()).parent_path()));  // no folder is removed

  // A file that cannot be deleted: the error, and the sibling is left alone.
  fs::create_directories(snapshot_file() + "/inside");
  // The snapshot path is now a non-empty directory.
  put(snapshot_file() + ".tmp", "x");
  // The deletion error is returned as it is, and the .tmp sibling is kept: it is only taken after
  // the main file goes.
  EXPECT_EQ(call("remove_student_snapshot", args), UiReply::reject("Directory not empty (os error 39)"));
  EXPECT_TRUE(fs::exists(snapshot_file() + ".tmp"));
}

TEST_F(StoreCommandsTest, WithoutTheRoamingFolderTheStoreAnswersUnknownPath) {
  // The recording app now fails to give a data folder, so the root getter fails when the store
  // calls it.
  app.data_folder_error = "kein Profil";
  EXPECT_EQ(read(), UiReply::reject("unknown path"));
  // The store's failure reaches the page as "unknown path", not as the app's own text. A bad
  // account is still refused with "Invalid cache account", so the names are judged before the
  // folder is asked for.
  EXPECT_EQ(write("[]"), UiReply::reject("unknown path"));
  // The account is judged first.
  EXPECT_EQ(call("read_own_profiles", account("..", "u1")), UiReply::reject("Invalid cache account"));
}

// The projection: a plan and a window in, the lessons that start in it out.
class ProjectionTest : public CommandFixture {
 protected:
  // The builder's snapshot is serialized into the argument object, with the window bounds as
  // quoted strings.
  UiReply project(const testing::PlanBuilder& plan, std::string_view from, std::string_view until) {
    return call("project_class_schedule", R"({"snapshot":)" + json::to_string(plan.snapshot()) +
                                              R"(,"from":")" + std::string(from) + R"(","until":")" +
                                              std::string(until) + "\"}");
  }
  // One expected occurrence. The profile is always p1, and the class is c1 unless given.
  static std::string occurrence(std::string_view rule, std::string_view start, std::string_view end,
                                std::string_view class_id = "c1") {
    return R"({"schedule_id":")" + std::string(rule) + R"(","class_id":")" + std::string(class_id) +
           R"(","profile_id":"p1","starts_at":")" + std::string(start) + R"(","ends_at":")" +
           std::string(end) + "\"}";
  }
};

// The window [from, until) keeps lessons whose start falls in it, sorted by start and then
// schedule id.
TEST_F(ProjectionTest, ListsTheLessonsThatStartInTheWindow) {
  testing::PlanBuilder plan;
  // p1 is added through teacher_profile while the rules reference it as their profile.
  plan.teacher_profile("p1").school_class("c1").school_class("c2");
  // Monday 2025-03-10: r2 and r1 at the same instant, r3 from 07:30 in Zurich, running at 07:00 UTC.
  plan.rule("r2", "c1", "p1", 1, "08:00", "08:45", "Europe/Zurich")
      .rule("r1", "c2", "p1", 1, "07:00", "07:45")
      .rule("r3", "c1", "p1", 1, "07:30", "09:00", "Europe/Zurich")
      .rule("r4", "c1", "p1", 1, "08:55", "10:00");
  // A reply starting with "[" is the expected array; anything else is the expected error text.
  struct Case {
    std::string_view from;
    std::string_view until;
    std::string reply;
  };
  // r1 and r4 have no zone and come out at their clock times in UTC. r2's 08:00 in Zurich is
  // 07:00Z on 2025-03-10, still at winter time (+01:00).
  const std::string r1 = occurrence("r1", "2025-03-10T07:00:00.000000Z", "2025-03-10T07:45:00.000000Z", "c2");
  const std::string r2 = occurrence("r2", "2025-03-10T07:00:00.000000Z", "2025-03-10T07:45:00.000000Z");
  const std::string r4 = occurrence("r4", "2025-03-10T08:55:00.000000Z", "2025-03-10T10:00:00.000000Z");
  // [07:00Z, 09:00Z): r1 and r2 at 07:00 sort by id, r3 at 06:30Z is out, and r4 at 08:55Z is in.
  // 08:00+01:00 to 09:55+01:00 is 07:00Z to 08:55Z, so r4 at exactly the end is out. A start one
  // microsecond after 07:00 drops r1 and r2. Tuesday to Sunday holds no Monday. An empty or
  // reversed window, and one longer than 31 days, are refused.
  const Case cases[] = {
      // Ties by schedule id; r3 started before the window; r4 starts just before its end and keeps its end.
      {"2025-03-10T07:00:00Z", "2025-03-10T09:00:00Z", "[" + r1 + "," + r2 + "," + r4 + "]"},
      {"2025-03-10T08:00:00+01:00", "2025-03-10T09:55:00+01:00", "[" + r1 + "," + r2 + "]"},
      {"2025-03-10T07:00:00.000001Z", "2025-03-10T08:56:00Z", "[" + r4 + "]"},
      {"2025-03-11T00:00:00Z", "2025-03-16T00:00:00Z", "[]"},
      {"2025-03-10T07:00:00Z", "2025-03-10T07:00:00Z", R"(Invalid calendar range)"},
      {"2025-03-10T08:00:00Z", "2025-03-10T07:00:00Z", R"(Invalid calendar range)"},
      {"2025-03-10T07:00:00Z", "2025-04-10T07:00:01Z", R"(Invalid calendar range)"},
  };
  // Each case gets its own trace with its window.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " .. " + std::string(c.until));
    const UiReply reply = project(plan, c.from, c.until);
    // Splits expected arrays from expected error texts.
    if (c.reply.starts_with("[")) {
      EXPECT_EQ(reply, UiReply::resolve(c.reply));
    } else {
      EXPECT_EQ(reply, UiReply::reject(c.reply));
    }
  }
  // Exactly 31 days: five Mondays of four rules.
  const UiReply month = project(plan, "2025-03-10T07:00:00Z", "2025-04-10T07:00:00Z");
  // 31 days exactly is the longest window that is accepted.
  ASSERT_TRUE(month.resolved) << month.value;
  // Mondays March 10, 17, 24, 31 and April 7 give 5 × 4 = 20 lessons, minus r3 on March 10
  // (06:30Z, before 07:00Z), giving 19. Each occurrence is one flat object, so counting '{' counts
  // lessons.
  EXPECT_EQ(std::ranges::count(month.value, '{'), 5 * 4 - 1);  // r3 on the first Monday started before
}

TEST_F(ProjectionTest, PausesAndClockChangesFollowTheRulesZone) {
  testing::PlanBuilder plan;
  plan.teacher_profile("p1").school_class("c1");
  // Day 7 is Sunday. On 2025-03-30 Zurich skips 02:00–03:00, so 02:30 is read at +01:00 (01:30Z),
  // and 03:30 is at +02:00, also 01:30Z: a lesson of zero length. On 2025-10-26, 02:30 occurs
  // twice; the later instant (+01:00, 01:30Z) counts, and 03:30 becomes 02:30Z.
  plan.rule("sun", "c1", "p1", 7, "02:30", "03:30", "Europe/Zurich")
      .rule("mon", "c1", "p1", 1, "08:00", "09:00");
  // A pause of one day, with the same start and end date, for class c1, which the Monday rule
  // belongs to.
  plan.pause("c1", "2025-03-17", "2025-03-17");
  // Spring: 02:30 does not exist and is read with the winter offset; the pause takes Monday 17th only.
  EXPECT_EQ(project(plan, "2025-03-29T00:00:00Z", "2025-03-31T12:00:00Z"),
            UiReply::resolve(
                "[" + occurrence("sun", "2025-03-30T01:30:00.000000Z", "2025-03-30T01:30:00.000000Z") + "," +
                occurrence("mon", "2025-03-31T08:00:00.000000Z", "2025-03-31T09:00:00.000000Z") + "]"));
  // The Monday lesson on the paused 17th is left out, so the window gives an empty array.
  EXPECT_EQ(project(plan, "2025-03-17T00:00:00Z", "2025-03-18T00:00:00Z"), UiReply::resolve("[]"));
  // Autumn: 02:30 occurs twice and the later instant counts.
  EXPECT_EQ(project(plan, "2025-10-26T00:00:00Z", "2025-10-26T12:00:00Z"),
            UiReply::resolve(
                "[" + occurrence("sun", "2025-10-26T01:30:00.000000Z", "2025-10-26T02:30:00.000000Z") + "]"));
}

// Bad window values are refused by the argument reader; bad plan data is refused by validation
// before any lesson is expanded.
TEST_F(ProjectionTest, APlanOrWindowThatDoesNotReadIsRefusedBeforeAnythingIsComputed) {
  testing::PlanBuilder plan;
  plan.teacher_profile("p1").school_class("c1").rule("r1", "c1", "p1", 1, "08:00", "09:00");
  // The prefix the framework puts before errors in reading the from argument.
  const std::string prefix = "invalid args `from` for command `project_class_schedule`: ";
  const std::string snapshot = json::to_string(plan.snapshot());
  // from goes into the JSON verbatim, so callers pass the quotes for strings.
  auto with = [&](std::string_view from) {
    return call("project_class_schedule", R"({"snapshot":)" + snapshot + R"(,"from":)" + std::string(from) +
                                              R"(,"until":"2025-03-11T00:00:00Z"})");
  };
  // A date without a time is cut short as an RFC 3339 date-time.
  EXPECT_EQ(with(R"("2025-03-10")"), UiReply::reject(prefix + "premature end of input"));
  // A number is refused by type before any date parsing.
  EXPECT_EQ(with("0"),
            UiReply::reject(prefix + "invalid type: integer `0`, expected an RFC 3339 formatted date "
                                     "and time string"));
  // A missing until is reported under its own key by the framework.
  EXPECT_EQ(
      call("project_class_schedule", R"({"snapshot":)" + snapshot + R"(,"from":"2025-03-10T00:00:00Z"})"),
      UiReply::reject("invalid args `until` for command `project_class_schedule`: command "
                      "project_class_schedule missing required key until"));

  // schema_version 2 reads as a snapshot, as the argument tests show, but validation refuses it.
  auto version_two = plan.snapshot();
  version_two.schema_version = 2;
  EXPECT_EQ(
      call("project_class_schedule", R"({"snapshot":)" + json::to_string(version_two) +
                                         R"(,"from":"2025-03-10T00:00:00Z","until":"2025-03-11T00:00:00Z"})"),
      UiReply::reject("Unsupported snapshot version"));
  // Day 9 also reads but fails validation with the schedule-data error.
  auto bad_day = plan.snapshot();
  bad_day.schedules[0].day = 9;
  EXPECT_EQ(
      call("project_class_schedule", R"({"snapshot":)" + json::to_string(bad_day) +
                                         R"(,"from":"2025-03-10T00:00:00Z","until":"2025-03-11T00:00:00Z"})"),
      UiReply::reject("Invalid schedule data"));
}

}  // namespace
}  // namespace vantoro::desktop::commands
