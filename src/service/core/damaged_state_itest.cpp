// The real service program started on damaged state files: it restores only what its writers can have
// written, keeps what it cannot read beside its place, and says so in its log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "service/core/test_settings.h"
#include "service/lessons/accounts.h"
#include "service/lessons/plan_cache.h"
#include "service/presence/clock.h"
#include "service/presence/lessons_file.h"
#include "service/runtime/settings.h"
#include "service/update/update_settings.h"
#include "shared/json/json.h"
#include "shared/records/ipc_response.h"
#include "shared/records/session_file.h"
#include "shared/time/text.h"
#include "testing/eventually.h"
#include "testing/file_text.h"
#include "testing/plan_builder.h"
#include "testing/programs.h"
#include "testing/standalone_service.h"
#include "testing/temp_root.h"

namespace vantoro::service {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using vantoro::testing::read_or_empty;
using vantoro::testing::StandaloneService;

constexpr std::string_view kLog = R"(C:\ProgramData\Vantoro\service.log)";
constexpr std::string_view kBridge = R"(C:\Program Files\Vantoro\vantoro-bridge.exe)";
constexpr std::string_view kChrome = R"(C:\Program Files\Google\Chrome\chrome.exe)";

std::uint64_t now() { return static_cast<std::uint64_t>(std::time(nullptr)); }

std::string session_text(std::uint64_t ends_at) {
  records::PersistedSession session;
  session.mode = "blocklist";
  session.app_list = {"steam.exe"};
  session.web_mode = "blocklist";
  session.lock_type = "timer";
  session.ends_at_unix = ends_at;
  return records::write_persisted_session(session);
}

class DamagedState : public ::testing::Test {
 protected:
  DamagedState() { EXPECT_TRUE(platform::create_directories(kStateDir)); }

  std::unique_ptr<StandaloneService> start() {
    auto service = std::make_unique<StandaloneService>(
        StandaloneService::WithAppStandIn{VANTORO_SERVICE_EXE, VANTORO_SEND}, kServicePipeName);
    EXPECT_TRUE(service->ready());
    return service;
  }

  static records::response::SessionStatus status(const StandaloneService& service) {
    auto reply = json::from_text<records::IpcResponse>(service.ask_as_app("\"GetSessionStatus\""));
    if (!reply.ok()) return {};
    const auto* status = std::get_if<records::response::SessionStatus>(&*reply);
    return status == nullptr ? records::response::SessionStatus{} : *status;
  }

  static std::string log() { return read_or_empty(kLog); }

  vantoro::testing::TempRoot root_;
};

// One flipped bit: "blocklist" read as any other word would turn the blocked apps into the only ones allowed.
TEST_F(DamagedState, ASessionWithAFlippedModeIsNotRestoredButKeptAside) {
  std::string text = session_text(now() + 1500);
  text.replace(text.find("\"blocklist\""), 11, "\"bnocklist\"");
  ASSERT_TRUE(platform::write_file(kSessionFile, text));
  auto service = start();
  EXPECT_FALSE(status(*service).active);
  EXPECT_THAT(log(), HasSubstr("[ERROR] [persist] Parsen fehlgeschlagen: mode: unknown variant `bnocklist`"));
  EXPECT_THAT(log(),
              HasSubstr("[ERROR] [persist] session.json ist beschädigt und wurde als session.json.corrupt "
                        "beiseitegelegt."));
  EXPECT_EQ(read_or_empty(std::string(kSessionFile) + ".corrupt"), text);
  EXPECT_FALSE(platform::path_exists(kSessionFile));
}

TEST_F(DamagedState, AnEndCenturiesAheadHoldsTheSessionNoLongerThanAStartCould) {
  ASSERT_TRUE(platform::write_file(kSessionFile, session_text(4'294'967'295)));
  auto service = start();
  const auto restored = status(*service);
  EXPECT_TRUE(restored.active);
  EXPECT_LE(restored.timer_remaining, kMaxSessionSeconds);
  EXPECT_GT(restored.timer_remaining, kMaxSessionSeconds - 60);
  EXPECT_THAT(log(), HasSubstr("s gekürzt."));
}

// A folder in session.json's place: said once, the service runs without a session, and a start that cannot
// be saved is refused instead of confirmed. One in the session flag's place is no restart.
TEST_F(DamagedState, AFolderInPlaceOfTheSessionFileIsLoggedOnceAndSavesFail) {
  ASSERT_TRUE(platform::create_directories(std::string(kSessionFile) + R"(\x)"));
  ASSERT_TRUE(platform::create_directories(std::string(kSessionWasActiveFlag) + R"(\x)"));
  auto service = start();
  const auto first = status(*service);
  EXPECT_FALSE(first.active);
  EXPECT_FALSE(first.was_restarted);
  const std::string reply = service->ask_as_app(
      R"({"StartBlocklistMode":{"blocked_apps":["Steam.exe"],"timer_seconds":60,"lock_type":"timer"}})");
  EXPECT_THAT(reply, HasSubstr(R"({"Error":"Session konnte nicht gespeichert werden: )"));
  EXPECT_FALSE(status(*service).active);
  const std::string text = log();
  const std::string line = "[ERROR] [persist] An der Stelle von session.json liegt ein Ordner";
  const std::size_t first_line = text.find(line);
  EXPECT_NE(first_line, std::string::npos);
  EXPECT_EQ(text.find(line, first_line + 1), std::string::npos);
  // The flag lies beside the state folder, where the start sets aside what the service did not make.
  EXPECT_THAT(text,
              HasSubstr("[ERROR] [persist] An der Stelle von session_was_active.flag lag ein Ordner; "
                        "beiseitegelegt als C:\\ProgramData\\Vantoro\\session_was_active.flag.corrupt.\n"));
}

// The browsers seen before a damaged ext_seen.json are not forgotten silently: the file is kept aside when
// the first bridge request replaces it.
TEST_F(DamagedState, ADamagedExtSeenIsKeptAsideWhenTheBridgeFirstAsks) {
  ASSERT_TRUE(platform::write_file(kExtSeenFile, R"(["firefox.exe","msedge.e)"));
  const std::string bridge = vantoro::testing::install_program(VANTORO_PROBE, kBridge);
  const std::string chrome = vantoro::testing::install_program(VANTORO_PROBE, kChrome);
  auto service = start();
  auto asked = platform::run_program(
      chrome, {chrome, "spawn", bridge, "request", std::string(kServicePipeName), "\"GetWebRules\""});
  ASSERT_TRUE(asked);
  EXPECT_THAT(asked->output, HasSubstr("{\"WebRules\":")) << asked->errors;
  EXPECT_EQ(read_or_empty(kExtSeenFile), R"(["chrome.exe"])");
  EXPECT_EQ(read_or_empty(std::string(kExtSeenFile) + ".corrupt"), R"(["firefox.exe","msedge.e)");
  EXPECT_THAT(log(), HasSubstr("[ERROR] [persist] ext_seen.json ist beschädigt und wurde als "
                               "ext_seen.json.corrupt beiseitegelegt: EOF while parsing a string"));
}

// The machine hive damaged: the service's start writes the browsers' host registration, which keeps the
// damaged file aside first and logs it.
TEST_F(DamagedState, ADamagedRegistryHiveIsKeptAsideAndLogged) {
  const std::string hive = platform::registry_host_dir() + "/HKLM.json";
  ASSERT_TRUE(platform::create_directories(platform::windows_path_of(platform::registry_host_dir())));
  ASSERT_TRUE(platform::write_file(platform::windows_path_of(hive), "{\"name\":\"\",\"subkeys\":[tru"));
  vantoro::testing::install_program(VANTORO_PROBE, kBridge);
  auto service = start();
  EXPECT_THAT(log(), HasSubstr("[ERROR] [registry] Registry-Datei beschädigt (" + hive));
  EXPECT_THAT(log(), HasSubstr("; beiseitegelegt als " + hive + ".corrupt"));
  EXPECT_EQ(read_or_empty(platform::windows_path_of(hive + ".corrupt")), "{\"name\":\"\",\"subkeys\":[tru");
  EXPECT_TRUE(platform::path_exists(platform::windows_path_of(hive)));
}

// Files only the service writes, each sound as the service writes it and damaged as a flipped bit, a lost
// member, a folder or a link leaves it: a damaged one is said at ERROR with the reader's message, kept as
// <name>.corrupt, and the service goes on as without the file.
struct DamagedFile {
  std::string_view path;
  std::string sound;
  // Per kind of damage (kFlippedName, ...): the damaged text and what the log's reason must hold; a kind the
  // file has no room for is left out.
  std::map<std::string, std::pair<std::string, std::string>> damaged;
};

constexpr std::string_view kFlippedName = "flipped member name";
constexpr std::string_view kUnknownVariant = "unknown variant";
constexpr std::string_view kMissingMember = "missing member";
constexpr std::string_view kFlippedAccount = "flipped account id";
constexpr std::string_view kFolder = "folder";
constexpr std::string_view kLink = "link";

constexpr std::string_view kLena = "0b7c5c2e-0d0f-4c59-9a8e-3f1f0e6c2a11";
constexpr std::string_view kLenaFlipped = "0b7c5c2g-0d0f-4c59-9a8e-3f1f0e6c2a11";
constexpr std::string_view kSid = "S-1-5-21-0-0-0-1000";
constexpr const char* kNoAccountId = "expected an account id";

// TEXT with its first FROM replaced by TO.
std::string with(std::string text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::vector<DamagedFile> damaged_files() {
  const std::string lessons =
      R"({"current":null,"decisions":[{"student":")" + std::string(kLena) +
      R"(","fact":{"id":"4f1c2d3e-5a6b-4c7d-8e9f-0a1b2c3d4e5f","lesson":{"session_id":"live-1"},"kind":"decision",)"
      R"("reason":"declined","from":"2026-12-15T08:00:00.000Z","to":null},"ends_at":"2030-01-01T00:00:00Z"}],)"
      R"("settings":{")" +
      std::string(kLena) +
      R"(":{"auto_join":{"c1":false},"signed_in":true}},"known":[],"idle":null,"alive":null,"stopped":null,)"
      R"("scheduled":null})";
  const std::string plans = json::to_string(std::map<std::string, records::StudentSnapshot>{
      {std::string(kLena), vantoro::testing::PlanBuilder()
                               .teacher_profile("p1")
                               .school_class("c1")
                               .rule("r1", "c1", "p1", 1, "08:00", "09:00")
                               .snapshot()}});
  const std::string tokens = R"({")" + std::string(kLena) + R"(":")" + std::string(64, 'a') + R"("})";
  const std::string users = R"({"accounts":{")" + std::string(kSid) + R"(":")" + std::string(kLena) +
                            R"("},"console":")" + std::string(kSid) + R"("})";
  const std::string clock = R"({"server":"2026-12-15T08:00:00Z","mono":1000,"boot":"4711","local":true})";
  records::PersistedSession frozen;
  frozen.mode = "blocklist";
  frozen.app_list = {"steam.exe"};
  frozen.web_mode = "blocklist";
  frozen.lock_type = "frozen";
  frozen.ends_at_unix = now() + 1500;
  const std::string session = records::write_persisted_session(frozen);
  const std::string ext_seen = R"(["chrome.exe","firefox.exe"])";
  const std::string marker = R"({"version":")" + std::string(kCurrentVersion) + R"(","ui":false})";
  const std::string session_source = "\n  \"source\": \"unknown\",";

  return {
      {kLessonsFile,
       lessons,
       {{std::string(kFlippedName),
         {with(lessons, "\"settings\"", "\"sdttings\""), "unknown field `sdttings`"}},
        {std::string(kUnknownVariant),
         {with(lessons, "\"decision\"", "\"decisinn\""), "unknown variant `decisinn`"}},
        {std::string(kMissingMember),
         {with(lessons, "\"student\":\"" + std::string(kLena) + "\",", ""), "missing field `student`"}},
        {std::string(kFlippedAccount),
         {with(lessons, "{\"" + std::string(kLena), "{\"" + std::string(kLenaFlipped)), kNoAccountId}}}},
      {kPlansFile,
       plans,
       {{std::string(kFlippedName), {with(plans, "\"classes\"", "\"clasces\""), "unknown field `clasces`"}},
        {std::string(kUnknownVariant),
         {with(plans, "\"blocklist\"", "\"blocklisv\""), "unknown variant `blocklisv`"}},
        {std::string(kMissingMember),
         {with(plans, "\"schema_version\":1,", ""), "missing field `schema_version`"}},
        {std::string(kFlippedAccount),
         {with(plans, std::string(kLena), std::string(kLenaFlipped)), kNoAccountId}}}},
      {kDeviceTokensFile,
       tokens,
       {{std::string(kFlippedAccount),
         {with(tokens, std::string(kLena), std::string(kLenaFlipped)), kNoAccountId}}}},
      {kWindowsUsersFile,
       users,
       {{std::string(kFlippedName), {with(users, "\"console\"", "\"consome\""), "unknown field `consome`"}},
        {std::string(kMissingMember),
         {with(users, "\"accounts\":{\"" + std::string(kSid) + "\":\"" + std::string(kLena) + "\"},", ""),
          "missing field `accounts`"}},
        {std::string(kFlippedAccount),
         {with(users, std::string(kLena), std::string(kLenaFlipped)), kNoAccountId}}}},
      {kClockFile,
       clock,
       {{std::string(kFlippedName), {with(clock, "\"mono\"", "\"mpno\""), "unknown field `mpno`"}},
        {std::string(kUnknownVariant), {with(clock, "\"4711\"", "\"47q1\""), "expected a boot id"}},
        {std::string(kMissingMember),
         {with(clock, "\"server\":\"2026-12-15T08:00:00Z\",", ""), "missing field `server`"}}}},
      {kSessionFile,
       session,
       {{std::string(kFlippedName),
         {with(session, "\"lock_type\"", "\"lock_typu\""), "unknown field `lock_typu`"}},
        {std::string(kUnknownVariant),
         {with(session, "\"frozen\"", "\"frozeo\""), "lock_type: unknown variant `frozeo`"}},
        {std::string(kMissingMember), {with(session, session_source, ""), "missing field `source`"}}}},
      {kExtSeenFile,
       ext_seen,
       {{std::string(kUnknownVariant),
         {with(ext_seen, "chrome", "chrnme"), "unknown variant `chrnme.exe`"}}}},
      {kUpdateMarker,
       marker,
       {{std::string(kFlippedName), {with(marker, "\"ui\"", "\"uh\""), "unknown field `uh`"}},
        {std::string(kMissingMember), {with(marker, ",\"ui\":false", ""), "missing field `ui`"}}}},
  };
}

std::string_view name_of(std::string_view path) { return path.substr(path.find_last_of('\\') + 1); }

void put_link(std::string_view path) {
  const std::string host = platform::host_path(path).value();
  std::ofstream(host + ".target") << "{}";
  std::filesystem::create_symlink(host + ".target", host);
}

// The sound files first: nothing is kept aside and nothing said; then each kind of damage in every file that
// has room for it, one start of the service per kind.
TEST_F(DamagedState, OwnStateFilesThatDoNotReadStrictlyAreKeptAsideAndTheServiceGoesOnWithoutThem) {
  const std::vector<DamagedFile> files = damaged_files();
  const std::string_view kinds[] = {"sound", kFlippedName, kUnknownVariant, kMissingMember, kFlippedAccount,
                                    kFolder, kLink};
  for (std::string_view kind : kinds) {
    SCOPED_TRACE(kind);
    vantoro::testing::TempRoot root;
    ASSERT_TRUE(platform::create_directories(kStateDir));
    std::vector<std::pair<const DamagedFile*, std::string>> expected;  // a damaged file and the log's reason
    for (const DamagedFile& file : files) {
      if (kind == "sound") {
        ASSERT_TRUE(platform::write_file(file.path, file.sound));
      } else if (kind == kFolder) {
        ASSERT_TRUE(platform::create_directories(std::string(file.path) + R"(\x)"));
        expected.emplace_back(&file, "");
      } else if (kind == kLink) {
        put_link(file.path);
        expected.emplace_back(&file, "eine Verknüpfung statt einer Datei");
      } else if (const auto found = file.damaged.find(std::string(kind)); found != file.damaged.end()) {
        ASSERT_TRUE(platform::write_file(file.path, found->second.first));
        expected.emplace_back(&file, found->second.second);
      }
    }
    auto service = start();
    for (const auto& [file, reason] : expected) {
      const std::string name(name_of(file->path));
      SCOPED_TRACE(name);
      const std::string line = kind == kFolder
                                   ? "[ERROR] [persist] An der Stelle von " + name + " liegt ein Ordner"
                                   : "[ERROR] [persist] " + name + " ist beschädigt und wurde als " + name +
                                         ".corrupt beiseitegelegt";
      // The update marker is read by a task of its own.
      EXPECT_TRUE(vantoro::testing::eventually([&] { return log().find(line) != std::string::npos; }))
          << log();
      EXPECT_THAT(log(), HasSubstr(reason));
      const std::string aside = std::string(file->path) + ".corrupt";
      if (kind == kFolder) {
        EXPECT_FALSE(platform::path_exists(aside));
      } else if (kind == kLink) {
        EXPECT_EQ(platform::file_info(aside)->kind, platform::FileKind::Link);
      } else {
        EXPECT_EQ(read_or_empty(aside), file->damaged.at(std::string(kind)).first);
      }
    }
    // As without the files: no session restored, and lessons.json written anew, readable again.
    EXPECT_EQ(status(*service).active, kind == "sound");
    if (kind == "sound") {
      EXPECT_THAT(log(), Not(HasSubstr("beiseitegelegt")));
    } else if (kind != kFolder) {
      EXPECT_TRUE(read_lessons_text(read_or_empty(kLessonsFile))) << read_or_empty(kLessonsFile);
    }
  }
}

// A lock type the service does not know is refused, so that session.json never holds one it cannot restore.
TEST_F(DamagedState, AStartWithAnUnknownLockTypeIsRefused) {
  auto service = start();
  EXPECT_THAT(
      service->ask_as_app(
          R"({"StartBlocklistMode":{"blocked_apps":["steam.exe"],"timer_seconds":60,"lock_type":"frozeo"}})"),
      HasSubstr(R"({"Error":"Unbekannter Sperrtyp: frozeo"})"));
  EXPECT_FALSE(status(*service).active);
  EXPECT_FALSE(platform::path_exists(kSessionFile));
}

// An alive mark whose boot identity no boot has is damage, not another boot whose start records the start
// would wait for: with the wait between event log queries made endless, the service still comes up.
TEST_F(DamagedState, ADamagedBootIdInTheAliveMarkDoesNotHoldTheStartUp) {
  std::string boot = read_boot_id(platform::system_registry());
  ASSERT_FALSE(boot.empty());
  boot[boot.size() / 2] = 'q';
  const std::string lessons = R"({"current":null,"alive":{"at":")" +
                              time::format_timestamp(std::chrono::time_point_cast<std::chrono::nanoseconds>(
                                  std::chrono::system_clock::now() - std::chrono::minutes(1))) +
                              R"(","boot":")" + boot + R"(","mono":1000}})";
  ASSERT_TRUE(platform::write_file(kLessonsFile, lessons));
  auto service = std::make_unique<StandaloneService>(
      StandaloneService::WithAppStandIn{VANTORO_SERVICE_EXE, VANTORO_SEND}, kServicePipeName,
      std::chrono::seconds(60),
      std::map<std::string, std::string>{
          {std::string(kTestSettingsVariable), R"({"eventlog_retry_ms":600000})"}});
  ASSERT_TRUE(service->ready());
  EXPECT_EQ(read_or_empty(std::string(kLessonsFile) + ".corrupt"), lessons);
  EXPECT_THAT(log(),
              HasSubstr("lessons.json ist beschädigt und wurde als lessons.json.corrupt beiseitegelegt: "
                        "invalid value: string \"" +
                        boot + "\", expected a boot id"));
}

}  // namespace
}  // namespace vantoro::service
