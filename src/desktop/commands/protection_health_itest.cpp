// The protection picture against a fake service on the real pipe: each browser's word from its profiles, the
// service's report and the extension gate; which browsers are listed; the bridge's places and host keys; and
// both commands as the page calls them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "desktop/commands/bridge_registration.h"
#include "desktop/commands/command_fixture.h"
#include "desktop/commands/protection_health.h"
#include "desktop/commands/recording_app.h"
#include "desktop/commands/test_pipes.h"
#include "desktop/commands/test_services.h"
#include "desktop/core/service_pipe.h"
#include "desktop/enforcer/app_paths.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/winpath.h"
#include "shared/nmh/manifest.h"
#include "testing/eventually.h"
#include "testing/fake_clock.h"
#include "testing/fake_service.h"
#include "testing/temp_root.h"

namespace vantoro::desktop::commands {
namespace {

using enforcer::BrowserProfile;
using enforcer::ProfileList;
using std::chrono::seconds;

// The program path the sources report; the bridge is looked for in its folder.
constexpr std::string_view kApp = R"(C:\Program Files\Vantoro\vantoro.exe)";
// The manifest path written into the host keys; tests create the file with put_file when it must
// exist.
constexpr std::string_view kManifest = R"(C:\ProgramData\Vantoro\nmh\com.vantoro.bridge.json)";

// One profile, set up.
const ProfileList kAllHaveIt = std::vector<BrowserProfile>{{"Default", "Person 1", true}};
// Three profiles, only the second without the extension.
const ProfileList kOneOfThreeMissing = std::vector<BrowserProfile>{
    {"Default", "Person 1", true}, {"Profile 1", "Schule", false}, {"Profile 2", "Privat", true}};

// Creates the parent folders, then a one-byte file; a failed ASSERT stops only this helper.
void put_file(std::string_view win_path) {
  ASSERT_TRUE(platform::create_directories(*platform::win_parent(win_path)));
  ASSERT_TRUE(platform::write_file(win_path, "x"));
}

class ProtectionHealthTest : public FakeServiceFixture {
 protected:
  // Waits for the tasks that command calls started before the fixture goes away.
  void TearDown() override { EXPECT_TRUE(tasks.wait_idle(testing::kRealLimit)); }

  // Built anew on every call, so a row may swap the registry or the gate's state first; a name
  // never put into profiles reads as no profile list.
  HealthSources sources() {
    return {{opener, clock},
            *registry,
            [this](std::string_view exe) { return profiles[std::string(exe)]; },
            gate,
            executable};
  }
  // Writes the default value of the exe's App Paths key in HIVE, the machine hive unless told
  // otherwise; that is what makes a browser installed.
  void install(std::string_view exe, std::string_view hive = kMachineHive) {
    const std::string key =
        std::string(hive) + "\\" + std::string(enforcer::kAppPathsKey) + "\\" + std::string(exe);
    ASSERT_TRUE(registry->set_value(key, "", platform::RegValue::sz(R"(C:\Browsers\)" + std::string(exe))));
  }
  // Writes MANIFEST into every Chromium host key of HIVE.
  void register_bridge(std::string_view hive, std::string_view manifest = kManifest) {
    for (std::string_view key : nmh::kChromiumHostKeys) {
      ASSERT_TRUE(registry->set_value(platform::win_join(hive, key), "",
                                      platform::RegValue::sz(std::string(manifest))));
    }
  }
  // Only GetHealth requests get this reply; the trailing newline ends the line the client reads.
  void reply_health(std::string_view json) { service->set_reply_for("GetHealth", std::string(json) + "\n"); }

  UiReply call(std::string_view name) { return call_command(name, "{}", context, tasks); }

  testing::FakeClock clock;
  enforcer::BrowserGate gate{clock};
  // In memory, and replaced for each row in the host-key test.
  std::unique_ptr<platform::Registry> registry = platform::memory_registry();
  std::map<std::string, ProfileList> profiles;
  // A Result, so a test can hand find_bridge_executable a failed path.
  Result<std::string> executable = std::string(kApp);

  RecordingConsole console;
  RecordingApp app;
  TestServices services{clock, console};
  CommandContext context{{opener, clock}, app, console, services.local};
  TaskRuntime tasks;
};

TEST_F(ProtectionHealthTest, EachBrowserIsClassifiedFromItsProfilesTheServiceAndTheGate) {
  struct Row {
    std::string case_name;
    std::optional<std::string> reported;
    ProfileList profiles;
    bool gated = false;
    bool released = false;
    std::string status;
  };
  // Rows trace status_word: "blocked while gated" drops the service's word, so all profiles set up
  // give idle and no profile list gives not_setup.
  const Row rows[] = {
      {"nothing known", std::nullopt, std::nullopt, false, false, "not_setup"},
      {"not reported, all profiles have it", std::nullopt, kAllHaveIt, false, false, "idle"},
      {"reported protected, one of three lacks it", "protected", kOneOfThreeMissing, false, false,
       "not_setup"},
      {"reported blocked", "blocked", kAllHaveIt, false, false, "blocked"},
      {"reported blocked, no profile list", "blocked", std::nullopt, false, false, "blocked"},
      {"blocked while gated", "blocked", kAllHaveIt, true, false, "idle"},
      {"blocked while gated, no profile list", "blocked", std::nullopt, true, false, "not_setup"},
      {"blocked while released", "blocked", kOneOfThreeMissing, true, true, "not_setup"},
      {"gap, all have it", "gap", kAllHaveIt, false, false, "gap"},
      {"protected, all have it", "protected", kAllHaveIt, false, false, "protected"},
      {"another word, all have it", "active", kAllHaveIt, false, false, "idle"},
      {"another word, no profile list", "active", std::nullopt, false, false, "active"},
      {"an empty word, no profile list", "", std::nullopt, false, false, ""},
      {"word in another case", "Protected", kAllHaveIt, false, false, "idle"},
  };
  for (const Row& row : rows) {
    profiles["chrome.exe"] = row.profiles;
    // Ending every release first keeps a release from an earlier row out of this one.
    gate.end_all_releases();
    gate.replace_gate_set(row.gated ? std::set<std::string>{"chrome.exe"} : std::set<std::string>{});
    std::optional<std::uint64_t> until;
    // The value is the release's end in Unix milliseconds, which released_until must repeat.
    if (row.released) until = gate.release_browser("chrome.exe").value();
    // A mixed-case exe: the lookups use its lower case, the entry keeps this spelling.
    const BrowserStatus entry = classify_protection_state("Chrome.EXE", "Chrome", row.reported, sources());
    EXPECT_EQ(entry.status, row.status) << row.case_name;
    EXPECT_EQ(entry.exe, "Chrome.EXE") << row.case_name;
    EXPECT_EQ(entry.gated, row.gated) << row.case_name;
    EXPECT_EQ(entry.released_until, until) << row.case_name;
    EXPECT_EQ(entry.profile_count, row.profiles ? row.profiles->size() : 0u) << row.case_name;
    if (row.profiles == kOneOfThreeMissing) {
      EXPECT_EQ(entry.missing_profiles, (std::vector<MissingProfile>{{"Profile 1", "Schule"}}))
          << row.case_name;
    } else {
      EXPECT_TRUE(entry.missing_profiles.empty()) << row.case_name;
    }
  }
}

// The release lasts 90 seconds on the clock: still shown at 89, gone at 90.
TEST_F(ProtectionHealthTest, ReleasedUntilIsNullOnceTheReleaseHasRunOut) {
  profiles["chrome.exe"] = kOneOfThreeMissing;
  gate.replace_gate_set({"chrome.exe"});
  const std::uint64_t until = gate.release_browser("chrome.exe").value();
  EXPECT_EQ(classify_protection_state("chrome.exe", "Chrome", "blocked", sources()).released_until, until);
  clock.advance(seconds(89));
  EXPECT_EQ(classify_protection_state("chrome.exe", "Chrome", "blocked", sources()).released_until, until);
  clock.advance(seconds(1));
  const BrowserStatus after = classify_protection_state("chrome.exe", "Chrome", "blocked", sources());
  EXPECT_EQ(after.released_until, std::nullopt);
  EXPECT_EQ(after.status, "not_setup");  // still gated, so the service's "blocked" is set aside
}

TEST_F(ProtectionHealthTest, WithTheServiceDownOnlyInstalledBrowsersAreListedInTableOrder) {
  install("firefox.exe");
  // An entry in the user hive counts as installed too.
  install("chrome.exe", kUserHive);
  profiles["firefox.exe"] = kAllHaveIt;
  // No reply at all, a Pong, and an Error: each leaves the service counted as down.
  for (std::string reply : {"", "\"Pong\"", R"({"Error":"kaputt"})"}) {
    service->set_reply(reply.empty() ? "" : reply + "\n");
    const ProtectionHealth health = collect_protection_health(sources());
    EXPECT_FALSE(health.service) << reply;
    EXPECT_EQ(health.extension, "unknown") << reply;
    ASSERT_EQ(health.browsers.size(), 2u) << reply;
    // Chrome comes first although it was installed second, since the list follows the
    // supported-browser table.
    EXPECT_EQ(health.browsers[0].exe, "chrome.exe");
    EXPECT_EQ(health.browsers[0].status, "not_setup");  // never started: no profile list
    EXPECT_EQ(health.browsers[1].exe, "firefox.exe");
    EXPECT_EQ(health.browsers[1].name, "Firefox");
    // Every profile set up and no word from the service gives idle.
    EXPECT_EQ(health.browsers[1].status, "idle");
  }
}

TEST_F(ProtectionHealthTest, TheServiceReportIsMatchedWithoutLetterCaseAndTheRestAppended) {
  install("chrome.exe");
  install("brave.exe");
  profiles["chrome.exe"] = kAllHaveIt;
  // Opera is reported twice and not installed; Chrome's name differs in letter case from the
  // table's.
  reply_health(R"({"Health":{"extension":"active","browsers":[{"exe":"opera.exe","status":"active"},)"
               R"({"exe":"Chrome.EXE","status":"protected"},{"exe":"opera.exe","status":"gap"},)"
               R"({"exe":"brave.exe","status":"gap"}]}})");
  const ProtectionHealth health = collect_protection_health(sources());
  EXPECT_TRUE(health.service);
  EXPECT_EQ(health.extension, "active");
  std::vector<std::tuple<std::string, std::string, std::string>> listed;
  for (const BrowserStatus& entry : health.browsers) listed.emplace_back(entry.exe, entry.name, entry.status);
  // Chrome is matched without case but listed in the table's spelling; both Opera entries follow
  // in report order.
  EXPECT_EQ(listed, (std::vector<std::tuple<std::string, std::string, std::string>>{
                        {"chrome.exe", "Chrome", "protected"},
                        {"brave.exe", "Brave", "gap"},  // installed, never started: the service's word
                        {"opera.exe", "Opera", "active"},
                        {"opera.exe", "Opera", "gap"},
                    }));
}

// Keys appear in the order of the Record fields; releasedUntil is null without a release, and the
// uninstalled msedge.exe is appended with its display name.
TEST_F(ProtectionHealthTest, TheRecordKeepsItsKeysInOrder) {
  install("chrome.exe");
  profiles["chrome.exe"] = kOneOfThreeMissing;
  gate.replace_gate_set({"chrome.exe"});
  const std::uint64_t until = gate.release_browser("chrome.exe").value();
  reply_health(R"({"Health":{"extension":"gap","browsers":[{"exe":"msedge.exe","status":"idle"}]}})");
  EXPECT_EQ(json::to_string(collect_protection_health(sources())),
            R"({"service":true,"bridge":false,"extension":"gap","browsers":[)"
            R"({"exe":"chrome.exe","name":"Chrome","status":"not_setup",)"
            R"("missingProfiles":[{"dir":"Profile 1","name":"Schule"}],"profileCount":3,"gated":true,)"
            R"("releasedUntil":)" +
                std::to_string(until) +
                R"(},{"exe":"msedge.exe","name":"Microsoft Edge","status":"idle","missingProfiles":[],)"
                R"("profileCount":0,"gated":false,"releasedUntil":null}]})");
}

// The manifest is registered in the machine hive; the bridge file then counts in any one of the
// five places beside the program.
TEST_F(ProtectionHealthTest, TheBridgeCountsInAnyOfItsPlacesWhenOneHiveRegistersIt) {
  put_file(kManifest);
  register_bridge(kMachineHive);
  const std::string folder = *platform::win_parent(kApp);
  EXPECT_FALSE(find_bridge_executable(*registry, executable)) << "no bridge file";
  for (std::string_view place :
       {R"(vantoro-bridge.exe)", R"(resources\vantoro-bridge.exe)", R"(target\release\vantoro-bridge.exe)",
        R"(target\debug\vantoro-bridge.exe)", R"(..\vantoro-bridge.exe)"}) {
    const std::string path = platform::win_join(folder, place);
    put_file(path);
    EXPECT_TRUE(find_bridge_executable(*registry, executable)) << place;
    ASSERT_TRUE(platform::remove_file(path));
  }
  put_file(platform::win_join(folder, R"(target\debug\vantoro-bridge.exe)"));
  // With no program path, or a bare name with no parent folder, there is no place to look, so the
  // file present does not help.
  EXPECT_FALSE(find_bridge_executable(*registry, Result<std::string>(make_error("no path"))));
  EXPECT_FALSE(find_bridge_executable(*registry, std::string("vantoro.exe"))) << "no parent folder";
}

// is_bridge_registered judges the machine hive alone; find_bridge_executable passes when either
// hive is complete.
TEST_F(ProtectionHealthTest, TheHostKeysPassInOneHiveWithEveryManifestPresent) {
  // The second Chromium host key, which the rows break in the machine hive.
  const std::string edge_key = platform::win_join(kMachineHive, nmh::kChromiumHostKeys[1]);
  struct Row {
    std::string case_name;
    std::function<void()> arrange;
    bool machine;
    bool either;
  };
  const Row rows[] = {
      {"machine hive", [&] { register_bridge(kMachineHive); }, true, true},
      {"user hive only", [&] { register_bridge(kUserHive); }, false, true},
      {"machine hive broken, user hive good",
       [&] {
         register_bridge(kMachineHive);
         register_bridge(kUserHive);
         // The machine hive loses one value, so it fails while the complete user hive still
         // passes.
         ASSERT_TRUE(registry->delete_value(edge_key, ""));
       },
       false, true},
      {"machine manifest missing, user hive names another",
       [&] {
         register_bridge(kMachineHive, R"(C:\ProgramData\Vantoro\nmh\gone.json)");
         // The machine hive names a manifest that does not exist, and the user hive a folder,
         // which passes.
         register_bridge(kUserHive, R"(C:\Users\a\bridge)");  // a folder counts too
       },
       false, true},
      {"keys split over both hives",
       [&] {
         register_bridge(kUserHive);
         register_bridge(kMachineHive);
         // Each hive lacks a different key, so neither is complete alone and both fail.
         ASSERT_TRUE(registry->delete_tree(edge_key));
         ASSERT_TRUE(registry->delete_tree(platform::win_join(kUserHive, nmh::kChromiumHostKeys[0])));
       },
       false, false},
      {"a default value that is no text",
       [&] {
         register_bridge(kMachineHive);
         // A DWORD default value is not a manifest path.
         ASSERT_TRUE(registry->set_value(edge_key, "", platform::RegValue::dword(1)));
       },
       false, false},
      {"only the Firefox key",
       [&] {
         // The Firefox key alone passes neither check.
         ASSERT_TRUE(registry->set_value(platform::win_join(kMachineHive, nmh::kFirefoxHostKey), "",
                                         platform::RegValue::sz(std::string(kManifest))));
       },
       false, false},
  };
  put_file(kManifest);
  ASSERT_TRUE(platform::create_directories(R"(C:\Users\a\bridge)"));
  // The bridge file lies beside the program, so only the host keys decide each row.
  put_file(platform::win_join(*platform::win_parent(kApp), "vantoro-bridge.exe"));
  for (const Row& row : rows) {
    // A fresh registry keeps each row's keys apart.
    registry = platform::memory_registry();
    row.arrange();
    EXPECT_EQ(is_bridge_registered(*registry, kMachineHive), row.machine) << row.case_name;
    EXPECT_EQ(find_bridge_executable(*registry, executable), row.either) << row.case_name;
  }
}

TEST_F(ProtectionHealthTest, TheCommandsAnswerTheRecordAndHealingAsksTheServiceFirst) {
  services.local.browser.profiles = [](std::string_view) { return ProfileList(); };
  services.local.browser.gate = [this]() -> enforcer::BrowserGate& { return gate; };
  services.local.browser.executable_path = [] { return Result<std::string>(std::string(kApp)); };
  // The launcher's wait succeeds at once, so heal_protection reaches the service.
  services.launcher_system.pipe_opens = [](int) { return true; };
  put_file(kManifest);
  put_file(platform::win_join(*platform::win_parent(kApp), "vantoro-bridge.exe"));
  ASSERT_TRUE(services.registry->set_value(
      std::string(kMachineHive) + "\\" + std::string(enforcer::kAppPathsKey) + "\\msedge.exe", "",
      platform::RegValue::sz(R"(C:\Edge\msedge.exe)")));
  // The service reports no browsers; msedge.exe is listed only because it is installed in this
  // registry.
  reply_health(R"({"Health":{"extension":"unknown","browsers":[]}})");
  service->set_reply_for("ReprovisionBridge",
                         R"({"Error":"vantoro-bridge.exe nicht gefunden — NMH nicht gesetzt."})"
                         "\n");
  const std::string unregistered =
      R"({"service":true,"bridge":false,"extension":"unknown","browsers":[{"exe":"msedge.exe",)"
      R"("name":"Microsoft Edge","status":"not_setup","missingProfiles":[],"profileCount":0,"gated":false,)"
      R"("releasedUntil":null}]})";
  EXPECT_EQ(call("get_protection_health"), UiReply::resolve(unregistered));
  // Reading the picture sends one GetHealth request and nothing else.
  EXPECT_EQ(service->requests(), (std::vector<std::string>{R"("GetHealth")"}));

  // The service's refusal is not the answer: the picture collected after it is.
  EXPECT_EQ(call("heal_protection"), UiReply::resolve(unregistered));
  // Healing waits for the service first, then sends ReprovisionBridge, then collects with a second
  // GetHealth.
  EXPECT_GE(services.launcher_system.probes.load(), 1);
  EXPECT_EQ(service->requests(),
            (std::vector<std::string>{R"("GetHealth")", R"("ReprovisionBridge")", R"("GetHealth")"}));

  // With every Chromium host key set in the machine hive, the same heal now finds the bridge.
  for (std::string_view key : nmh::kChromiumHostKeys) {
    ASSERT_TRUE(services.registry->set_value(platform::win_join(kMachineHive, key), "",
                                             platform::RegValue::sz(std::string(kManifest))));
  }
  service->set_reply_for("ReprovisionBridge", "");  // a service that hangs up counts the same
  auto healed = call("heal_protection");
  EXPECT_TRUE(healed.resolved);
  EXPECT_TRUE(healed.value.starts_with(R"({"service":true,"bridge":true,)")) << healed.value;
  // Neither command wrote to the console.
  EXPECT_TRUE(console.lines().empty());
}

}  // namespace
}  // namespace vantoro::desktop::commands
