/*
 * Tests for the update service: version parsing, minisign checks of an installer against the
 * offered version, the feed check that downloads and saves an installer, the start of an installer
 * with its marker file, and the UpdateTask loop with its deferrals. FakeSystem stands in for both
 * UpdateSystem and DesktopApp. It records every log line, wait, request, ended process and started
 * program, and it serves canned replies from a URL map. Each wait moves a fake clock forward, so
 * hours pass without sleeping. UpdateTest owns that fake, an UpdateDeferral shared with every task
 * it makes, and a testing::TempRoot that lives for the whole test. Task tests call settle() and
 * prepare() before tick().
 */
#include "service/update/update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "platform/files.h"
#include "platform/winpath.h"
#include "testing/fake_clock.h"
#include "testing/temp_root.h"

namespace vantoro::service {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Made with the minisign tool and the project's test key (src/testing/keys/update_test.key): each is the
// base64 of a signature file over kInstaller, the name in brackets being the file piece of its trusted
// comment.
constexpr std::string_view kInstaller = "MZ fake installer 0.3.1\n";
// [Vantoro_0.3.1_x64-setup.exe], after a timestamp piece and a tab.
constexpr std::string_view kSignature =
    "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIG1pbmlzaWduIHNlY3JldCBrZXkKUlVUQ2dYTGwrcndOUzF4VGxBckxKaUw4"
    "Z3Fj"
    "cmVwNVZiNVc4cTlFckh5TmZOS0hMVGU0S1hCMTFhMFUwYXdNUFI5NkkvQWtZby9JSEUxVzM4N3VOdWcreG5ZdUh2WGwrRGdjPQp0cnVz"
    "dGVk"
    "IGNvbW1lbnQ6IHRpbWVzdGFtcDoxNzY1NzAwMDAwCWZpbGU6VmFudG9yb18wLjMuMV94NjQtc2V0dXAuZXhlCjlYVVIxZ296N3NsbEZR"
    "RHFL"
    "ZTA5Rk5mTTJ6Szc1clhqemlTZ0FvdXdQNGdRZ0w2cSs2YXZVVjhLWUJiY1o4anNhcUxyaE5Ub2tiRjFuVk9Pa0taMENnPT0K";
// [Vantoro_0.3.0_x64-setup.exe]
constexpr std::string_view kSignatureFor030 =
    "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIG1pbmlzaWduIHNlY3JldCBrZXkKUlVUQ2dYTGwrcndOUzF4VGxBckxKaUw4"
    "Z3Fj"
    "cmVwNVZiNVc4cTlFckh5TmZOS0hMVGU0S1hCMTFhMFUwYXdNUFI5NkkvQWtZby9JSEUxVzM4N3VOdWcreG5ZdUh2WGwrRGdjPQp0cnVz"
    "dGVk"
    "IGNvbW1lbnQ6IHRpbWVzdGFtcDoxNzY1NzAwMDAwCWZpbGU6VmFudG9yb18wLjMuMF94NjQtc2V0dXAuZXhlCjJxZTNQYnllSENnNlZ5"
    "T0kx"
    "aTdpNW9lR3dDRXg1aDFzR2lYOUIyczZPaGxRbmUyME4xUmlvbWNkdmJHRVFjUzBWMVFhcno5OVJERHExZFJicU0rZkN3PT0K";
// [Vantoro-setup.exe]
constexpr std::string_view kSignaturePlainName =
    "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIG1pbmlzaWduIHNlY3JldCBrZXkKUlVUQ2dYTGwrcndOUzF4VGxBckxKaUw4"
    "Z3Fj"
    "cmVwNVZiNVc4cTlFckh5TmZOS0hMVGU0S1hCMTFhMFUwYXdNUFI5NkkvQWtZby9JSEUxVzM4N3VOdWcreG5ZdUh2WGwrRGdjPQp0cnVz"
    "dGVk"
    "IGNvbW1lbnQ6IHRpbWVzdGFtcDoxNzY1NzAwMDAwCWZpbGU6VmFudG9yby1zZXR1cC5leGUKTzBDMmhBT1FlbUVYZXAzUUpCWUk5MlRN"
    "dzBM"
    "MUR1aHlOekhDcThscUlBV24xbkYyM3ZEdi9ydE5DY1BaVHdNOS9kUzNmbW94U09VZmNxenJxSW1aQ0E9PQo=";
// [Vantoro_ 0.3.1_x64-setup.exe], the only piece.
constexpr std::string_view kSignatureSpacedVersion =
    "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIG1pbmlzaWduIHNlY3JldCBrZXkKUlVUQ2dYTGwrcndOUzF4VGxBckxKaUw4"
    "Z3Fj"
    "cmVwNVZiNVc4cTlFckh5TmZOS0hMVGU0S1hCMTFhMFUwYXdNUFI5NkkvQWtZby9JSEUxVzM4N3VOdWcreG5ZdUh2WGwrRGdjPQp0cnVz"
    "dGVk"
    "IGNvbW1lbnQ6IGZpbGU6VmFudG9yb18gMC4zLjFfeDY0LXNldHVwLmV4ZQpmZFYwWklFRFV2aUdJZnhPSFVhR0NxK2UxOHIwNGxDMGJi"
    "WXVU"
    "VU5nblVyOHVBWXFpYXV4MXNpTmFMaVNEK3BGTEplNzNpM29adkRzM1F6YTIyY3dBZz09Cg==";
// [Vantoro_0.3.1_x64-setup.exe], made with -l (not prehashed).
constexpr std::string_view kLegacySignature =
    "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIG1pbmlzaWduIHNlY3JldCBrZXkKUldUQ2dYTGwrcndOU3lubVljS1B0aEVx"
    "N09T"
    "bG1nc2laYm9SaHFSbWlLNmdvSnI0OWFHZkxDQ3NHK3QzQlVrQSt3UGEzY3R2dmI2TC9vOWd1WkJGeStQSTVsUW0vWHJEZWdVPQp0cnVz"
    "dGVk"
    "IGNvbW1lbnQ6IHRpbWVzdGFtcDoxNzY1NzAwMDAwCWZpbGU6VmFudG9yb18wLjMuMV94NjQtc2V0dXAuZXhlCmFZeitGN2IvTkRFS21E"
    "K1hC"
    "a2tpYkFTZ1VmTHRUbDhqQkoyaVV6QVpHY0hVcERnY2FzaVNyd0JndHc0L2FwU05IdUhqWnFha3JWYVY3Z1hvVjljTkFnPT0K";
// The public half of the test key, and a stranger's key.
constexpr std::string_view kTestKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNEIwREJDRkFFNTcyODFDMgpSV1RDZ1hMbCtyd05TNWp1RURIbkEw"
    "MEQ4"
    "N2ExdkxpTVYvendPSmd2WVA2Uk5CSEZIQzFkZWpueAo=";
constexpr std::string_view kOtherKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgRUYzM0E1QTJGM0MwQjQwNgpSV1FHdE1Eem9xVXo3d01Ec1ZPRHFq"
    "bFY2"
    "cm9tWkowVDU3Rk9Manc1K0dIaHpJaUFWdmIzS2grTQo=";

constexpr std::string_view kFeedUrl = "https://updates.test/v2/latest.json";
constexpr std::string_view kInstallerUrl = "https://updates.test/Vantoro_0.3.1_x64-setup.exe";
constexpr std::string_view kUpdateFolder = R"(C:\Program Files\Vantoro\update)";
constexpr std::string_view kInstallerPath = R"(C:\Program Files\Vantoro\update\Vantoro-setup.exe)";

// Builds a feed with a single "windows-x86_64" entry pointing at kInstallerUrl. The version and
// signature are spliced in unescaped, so they must not contain quotes. For example, feed("0.3.1")
// yields {"version":"0.3.1","platforms":{"windows-x86_64":{"url":…,"signature":…}}}.
std::string feed(std::string_view version, std::string_view signature = kSignature) {
  return R"({"version":")" + std::string(version) + R"(","platforms":{"windows-x86_64":{"url":")" +
         std::string(kInstallerUrl) + R"(","signature":")" + std::string(signature) + R"("}}})";
}

// One recorded log call. The defaulted == lets whole vectors of lines be compared in a single
// EXPECT_EQ.
struct Line {
  std::string level;
  std::string message;
  bool operator==(const Line&) const = default;
};

// desktop_app() returns this same object, so calls that end, query or launch desktop processes
// land in the same records as the update calls.
class FakeSystem : public UpdateSystem, public DesktopApp {
 public:
  platform::Clock& clock() override { return clock_; }
  void log(std::string_view level, std::string_view message) override {
    lines.push_back({std::string(level), std::string(message)});
  }
  // The call numbered stop_at_wait (counting from 1 over the fake's whole life) returns true
  // without moving the clock. Every other call advances the clock by the full period, as if the
  // wait had run out. With stop_at_wait = 3, the third wait stops after two 15 s advances.
  bool wait_or_stop(milliseconds period) override {
    waits.push_back(period);
    if (stop_at_wait && waits.size() == *stop_at_wait) return true;
    clock_.advance(period);
    return false;
  }
  // Any URL missing from the map fails with the connection-refused text. The "no connection" and
  // "download refused" cases expect this text behind their step prefix. A stored entry may itself
  // be an error Result.
  Result<UpdateReply> get(const std::string& url) override {
    requests.push_back(url);
    auto reply = replies.find(url);
    if (reply == replies.end()) return make_error("Verbindung abgelehnt");
    return reply->second;
  }
  bool session_active() override { return active; }
  bool lesson_current() override { return lesson; }
  DesktopApp& desktop_app() override { return *this; }
  std::vector<std::uint32_t> running_pids() override { return ui_pids; }
  // A pid counts as running while it is listed in ui_pids. end() only records the pid and never
  // removes it.
  bool runs(std::uint32_t pid) override {
    return std::find(ui_pids.begin(), ui_pids.end(), pid) != ui_pids.end();
  }
  // Every ended process must get exit code 1 and a 5 s wait, the ui_exit_code and ui_exit_wait
  // defaults of UpdateSettings.
  void end(std::uint32_t pid, std::uint32_t exit_code, milliseconds wait) override {
    EXPECT_EQ(exit_code, 1u);
    EXPECT_EQ(wait, milliseconds(5000));
    // The marker is on disk before anything is ended.
    EXPECT_TRUE(platform::path_exists(kUpdateMarker));
    ended.push_back(pid);
  }
  // The arguments must equal kInstallerArguments. A default start_result counts as success: the
  // start test logs "Installer gestartet." without setting it.
  Status start_program(const std::string& program, const std::vector<std::string>& args) override {
    EXPECT_EQ(args, (std::vector<std::string>{"/S", "/UPDATE"}));
    started.push_back(program);
    return start_result;
  }
  // Relaunching the desktop app must ask for autostart, and it always reports success.
  UiLaunch launch(bool with_autostart) override {
    EXPECT_TRUE(with_autostart);
    ++launches;
    return UiLaunch::Started;
  }

  // insert_or_assign lets a later call swap the version or signature without clearing the map
  // first.
  void serve_feed(std::string_view version, std::string_view signature = kSignature) {
    replies.insert_or_assign(std::string(kFeedUrl), UpdateReply{200, feed(version, signature)});
    replies.insert_or_assign(std::string(kInstallerUrl), UpdateReply{200, std::string(kInstaller)});
  }
  // Counts only feed fetches, so installer downloads don't disturb the assertions about the feed
  // period.
  std::size_t feed_requests() const { return std::count(requests.begin(), requests.end(), kFeedUrl); }

  // This single clock supplies both wall time, which write_marker sets to age a marker, and
  // interrupt time, which deferral notes use.
  testing::FakeClock clock_{std::chrono::system_clock::now()};
  std::map<std::string, Result<UpdateReply>> replies;
  std::vector<std::string> requests;
  std::vector<Line> lines;
  std::vector<milliseconds> waits;
  std::optional<std::size_t> stop_at_wait;
  bool active = false;
  bool lesson = false;
  std::vector<std::uint32_t> ui_pids;
  std::vector<std::uint32_t> ended;
  std::vector<std::string> started;
  Status start_result;
  int launches = 0;
};

// Only the feed URL and the key change. current_version stays kCurrentVersion, which the expected
// log "installiert: 0.2.0" shows to be 0.2.0.
UpdateSettings test_settings() {
  UpdateSettings settings;
  settings.feed_url = kFeedUrl;
  settings.public_key = kTestKey;
  return settings;
}

class UpdateTest : public ::testing::Test {
 protected:
  // Every task shares the fixture's system_ and deferral_, so a note made on deferral_ during a
  // test reaches the task.
  UpdateTask make_task() {
    return UpdateTask(test_settings(), system_, deferral_, std::string(kUpdateFolder));
  }
  std::string marker_text() { return platform::read_file(kUpdateMarker).value_or(std::string("<none>")); }
  // Sets the fake wall clock to the file's modification time plus age, so the task sees the marker
  // as exactly that old. With age 100 s and marker_wait 600 s, the expected wait is the remaining
  // 500 s.
  void write_marker(std::string_view text, seconds age) {
    ASSERT_TRUE(platform::create_directories(kStateDir).ok());
    ASSERT_TRUE(platform::write_file(kUpdateMarker, text).ok());
    auto info = platform::file_info(kUpdateMarker);
    ASSERT_TRUE(info.ok());
    system_.clock_.set_wall(info->modified + age);
  }

  testing::TempRoot root_;
  FakeSystem system_;
  UpdateDeferral deferral_;
};

// A version is accepted with white space around it, including Unicode spaces. Each number may have
// one leading "+" and leading zeros, and values reach up to 2^64−1. Suffixes, prefixes, missing,
// extra or empty parts, minus signs, doubled pluses, inner spaces and empty text are all rejected.
TEST(UpdateVersion, ReadsThreeNumbersAndNothingElse) {
  struct Case {
    std::string_view text;
    std::optional<VersionTriple> version;
  };
  const Case cases[] = {
      {"0.2.0", VersionTriple{0, 2, 0}},
      {" 0.3.1\n", VersionTriple{0, 3, 1}},
      {"\u00a00.3.1\u2003", VersionTriple{0, 3, 1}},
      {"+1.+02.003", VersionTriple{1, 2, 3}},
      {"18446744073709551615.0.0", VersionTriple{18446744073709551615u, 0, 0}},
      {"18446744073709551616.0.0", std::nullopt},
      {"0.3.0-beta", std::nullopt},
      {"v0.3.0", std::nullopt},
      {"0.3", std::nullopt},
      {"0.3.0.1", std::nullopt},
      {"0.3.0.", std::nullopt},
      {"0..3", std::nullopt},
      {"0.-3.0", std::nullopt},
      {"0.++3.0", std::nullopt},
      {"0. 3.0", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_version(c.text), c.version);
  }
  // Comparison is numeric per part: 0.10.0 is newer than 0.9.9, although "1" sorts before "9" as
  // text.
  EXPECT_GT(*parse_version("0.10.0"), *parse_version("0.9.9"));
}

// White space around the signature and key texts is ignored. The offered version must appear, as
// given, in the trusted comment's file piece: " 0.3.1" matches a piece written with that leading
// space, but " 0.3.1 " and a piece without any version are refused. Prehash-less signatures and
// foreign keys fail, with both key IDs named.
TEST(UpdateSignature, AcceptsOnlyTheSignedInstallerOfTheOfferedVersion) {
  struct Case {
    std::string name;
    std::string installer;
    std::string signature;
    std::string key;
    std::string version;
    std::string error;  // empty: verified
  };
  const std::string installer(kInstaller);
  const Case cases[] = {
      {"signed", installer, std::string(kSignature), std::string(kTestKey), "0.3.1", ""},
      {"white space around both texts", installer, "\n " + std::string(kSignature) + "\r\n",
       " " + std::string(kTestKey) + "\n", "0.3.1", ""},
      {"untrimmed version as signed", installer, std::string(kSignatureSpacedVersion), std::string(kTestKey),
       " 0.3.1", ""},
      {"made for another version", installer, std::string(kSignatureFor030), std::string(kTestKey), "0.3.1",
       "Signatur gehört nicht zu 0.3.1"},
      {"file piece without the version", installer, std::string(kSignaturePlainName), std::string(kTestKey),
       "0.3.1", "Signatur gehört nicht zu 0.3.1"},
      {"version with spaces", installer, std::string(kSignature), std::string(kTestKey), " 0.3.1 ",
       "Signatur gehört nicht zu  0.3.1 "},
      {"tampered installer", "MZ fake installer 0.3.2\n", std::string(kSignature), std::string(kTestKey),
       "0.3.1", "Signatur falsch: Signatur passt nicht zur Datei"},
      {"legacy signature", installer, std::string(kLegacySignature), std::string(kTestKey), "0.3.1",
       "Signatur falsch: Legacy-Signatur ohne Prehash wird nicht angenommen"},
      {"another key", installer, std::string(kSignature), std::string(kOtherKey), "0.3.1",
       "Signatur falsch: Schlüssel-ID 4B0DBCFAE57281C2 passt nicht zum Schlüssel EF33A5A2F3C0B406"},
      {"key not base64", installer, std::string(kSignature), "no key", "0.3.1", "Schlüssel ungültig"},
      {"key without padding", installer, std::string(kSignature), std::string(kTestKey.substr(0, 150)),
       "0.3.1", "Schlüssel ungültig"},
      {"signature as key", installer, std::string(kSignature), std::string(kSignature), "0.3.1",
       "Schlüssel ungültig"},
      {"signature not base64", installer, "%%", std::string(kTestKey), "0.3.1", "Signatur unlesbar"},
      {"key as signature", installer, std::string(kTestKey), std::string(kTestKey), "0.3.1",
       "Signatur unlesbar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Status status = verify_installer_signature(c.installer, c.signature, c.key, c.version);
    // Mapping success to an empty string lets one comparison catch both a wrong acceptance and a
    // wrong error text.
    EXPECT_EQ(status.ok() ? std::string() : status.message(), c.error);
  }
}

// Versions that aren't newer, or that don't parse at all, give an ok result with nothing in it.
// They cause no download and no log line; they are not treated as errors.
TEST_F(UpdateTest, FeedWithoutANewerVersionDownloadsNothingAndLogsNothing) {
  for (std::string_view version : {"0.2.0", "0.1.9", "0.3.0-beta", "v0.3.0", "0.3", "0.3.0.1"}) {
    SCOPED_TRACE(version);
    system_.requests.clear();
    system_.serve_feed(version);
    auto checked = check_update_feed(test_settings(), system_, std::string(kUpdateFolder));
    ASSERT_TRUE(checked.ok()) << checked.message();
    EXPECT_FALSE(checked->has_value());
    EXPECT_EQ(system_.requests, std::vector<std::string>{std::string(kFeedUrl)});
  }
  EXPECT_TRUE(system_.lines.empty());
}

// Every failure carries its step prefix. An incomplete entry under an unused platform still makes
// the whole reply undecodable. A missing Windows entry is a separate error, and a mismatched
// download fails the signature check. No case leaves an installer file behind.
TEST_F(UpdateTest, FeedCheckFailuresNameTheirStep) {
  struct Case {
    std::string name;
    std::optional<UpdateReply> feed;  // none: no connection
    std::optional<UpdateReply> download;
    std::string error;
  };
  const UpdateReply good_feed{200, feed("0.3.1")};
  const Case cases[] = {
      {"no connection", std::nullopt, std::nullopt, "Feed nicht geladen: Verbindung abgelehnt"},
      {"not found", UpdateReply{404, "{}"}, std::nullopt, "Feed nicht geladen: HTTP-Status 404"},
      {"server error", UpdateReply{503, ""}, std::nullopt, "Feed nicht geladen: HTTP-Status 503"},
      {"not JSON", UpdateReply{200, "<html>"}, std::nullopt, "Feed ungültig: Antwort nicht dekodierbar"},
      {"unused platform incomplete", UpdateReply{200, R"({"version":"0.3.1","platforms":{"x":{"url":"u"}}})"},
       std::nullopt, "Feed ungültig: Antwort nicht dekodierbar"},
      {"no Windows installer", UpdateReply{200, R"({"version":"0.10.0","platforms":{}})"}, std::nullopt,
       "Feed ohne Windows-Installer"},
      {"download refused", good_feed, std::nullopt, "Download fehlgeschlagen: Verbindung abgelehnt"},
      {"download gone", good_feed, UpdateReply{410, ""}, "Download fehlgeschlagen: HTTP-Status 410"},
      {"other installer", good_feed, UpdateReply{200, "MZ other"},
       "Signatur falsch: Signatur passt nicht zur Datei"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the map first makes every reply a case leaves out behave as a refused connection.
    system_.replies.clear();
    if (c.feed) system_.replies.insert_or_assign(std::string(kFeedUrl), *c.feed);
    if (c.download) system_.replies.insert_or_assign(std::string(kInstallerUrl), *c.download);
    auto checked = check_update_feed(test_settings(), system_, std::string(kUpdateFolder));
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.message(), c.error);
    EXPECT_FALSE(platform::path_exists(kInstallerPath));
  }
}

// Success returns the version, the installer path and the signature text, writes the downloaded
// bytes to kInstallerPath, and logs the find and the check as two INFO lines.
TEST_F(UpdateTest, FeedCheckSavesTheVerifiedInstaller) {
  system_.serve_feed("0.3.1");
  auto checked = check_update_feed(test_settings(), system_, std::string(kUpdateFolder));
  ASSERT_TRUE(checked.ok()) << checked.message();
  EXPECT_EQ(*checked, (ReadyInstaller{"0.3.1", std::string(kInstallerPath), std::string(kSignature)}));
  EXPECT_EQ(platform::read_file(kInstallerPath).value_or(""), kInstaller);
  EXPECT_EQ(system_.lines, (std::vector<Line>{{"INFO", "[update] 0.3.1 gefunden (installiert: 0.2.0)."},
                                              {"INFO", "[update] 0.3.1 geprüft, wartet auf eine Pause."}}));
}

// A plain file where the install folder should be makes creating the update folder fail. Only the
// prefix is checked because the system's message follows it.
TEST_F(UpdateTest, FeedCheckReportsAFolderItCannotCreate) {
  ASSERT_TRUE(platform::create_directories(R"(C:\Program Files)").ok());
  ASSERT_TRUE(platform::write_file(R"(C:\Program Files\Vantoro)", "a file").ok());
  system_.serve_feed("0.3.1");
  auto checked = check_update_feed(test_settings(), system_, std::string(kUpdateFolder));
  ASSERT_FALSE(checked.ok());
  EXPECT_TRUE(checked.message().starts_with("Ordner nicht angelegt: ")) << checked.message();
}

// A failed check still counts as a check: the next one waits a full feed_period from its start,
// and the failure is logged once.
TEST_F(UpdateTest, FailedChecksWaitForTheNextFeedPeriod) {
  UpdateTask task = make_task();
  ASSERT_TRUE(task.settle());
  ASSERT_TRUE(task.prepare());
  system_.replies.insert_or_assign(std::string(kFeedUrl),
                                   UpdateReply{200, R"({"version":"0.10.0","platforms":{}})"});
  task.tick();
  EXPECT_EQ(system_.lines, (std::vector<Line>{{"ERROR", "[update] Feed ohne Windows-Installer"}}));
  // 239 more ticks of 15 s make 3,585 s: no new check; the 240th comes 3,600 s after the first.
  for (int i = 0; i < 239; ++i) {
    system_.clock_.advance(seconds(15));
    task.tick();
  }
  EXPECT_EQ(system_.feed_requests(), 1u);
  system_.clock_.advance(seconds(15));
  task.tick();
  EXPECT_EQ(system_.feed_requests(), 2u);
  EXPECT_EQ(system_.lines.size(), 2u);
}

// Once a verified installer is held, the feed is not polled again. The start then waits while a
// session is active, while a lesson is current, and while a pause request lies within
// deferral_window.
TEST_F(UpdateTest, HeldInstallerWaitsForSessionLessonAndPause) {
  UpdateTask task = make_task();
  ASSERT_TRUE(task.settle());
  ASSERT_TRUE(task.prepare());
  system_.serve_feed("0.3.1");
  system_.active = true;
  task.tick();
  ASSERT_TRUE(task.held().has_value());
  // Holding: no further feed checks, whatever time passes.
  system_.clock_.advance(std::chrono::hours(2));
  task.tick();
  EXPECT_EQ(system_.feed_requests(), 1u);
  EXPECT_TRUE(system_.started.empty());

  system_.active = false;
  system_.lesson = true;
  task.tick();
  EXPECT_TRUE(system_.started.empty());

  system_.lesson = false;
  // Notes use interrupt time, not wall time, matching what deferred() is later compared against.
  deferral_.note(system_.clock_.interrupt_time());
  // A pause asked for every 30 s keeps it waiting.
  for (int i = 0; i < 8; ++i) {
    system_.clock_.advance(seconds(15));
    task.tick();
    // Notes come after the 30, 60, 90 and 120 s ticks, so no gap between notes reaches 60 s. The
    // last note is the reference for the checks below.
    if (i % 2 == 1) deferral_.note(system_.clock_.interrupt_time());
  }
  EXPECT_TRUE(system_.started.empty());
  // 59 s after the last note is still inside the window, since deferred() holds while less than 60
  // s have passed. One more second lets the installer start.
  system_.clock_.advance(seconds(59));
  task.tick();
  EXPECT_TRUE(system_.started.empty());
  system_.clock_.advance(seconds(1));
  task.tick();
  EXPECT_EQ(system_.started, std::vector<std::string>{std::string(kInstallerPath)});
  // Starting the installer clears the held installer.
  EXPECT_FALSE(task.held().has_value());
}

// No pause is ever noted here, yet ticks at 0, 15, 30 and 45 s start nothing. The tick at 60 s
// starts the installer.
TEST_F(UpdateTest, InstallerReadyAtOnceStartsOnlyAfterTheFirstMinute) {
  UpdateTask task = make_task();
  ASSERT_TRUE(task.settle());
  ASSERT_TRUE(task.prepare());
  system_.serve_feed("0.3.1");
  for (int i = 0; i < 4; ++i) {
    task.tick();
    EXPECT_TRUE(system_.started.empty()) << "tick " << i;
    system_.clock_.advance(seconds(15));
  }
  task.tick();
  EXPECT_EQ(system_.started.size(), 1u);
}

// The order is: write the marker (end() checks that it exists), end each running desktop pid in
// list order, then start the installer. The marker records the version and whether a desktop app
// was running. A successful start relaunches nothing.
TEST_F(UpdateTest, StartingTheInstallerEndsTheDesktopAppAfterWritingTheMarker) {
  system_.ui_pids = {41, 42};
  start_installer(test_settings(), system_, {"0.3.1", std::string(kInstallerPath), std::string(kSignature)});
  EXPECT_EQ(system_.ended, (std::vector<std::uint32_t>{41, 42}));
  EXPECT_EQ(system_.started, std::vector<std::string>{std::string(kInstallerPath)});
  EXPECT_EQ(marker_text(), R"({"version":"0.3.1","ui":true})");
  EXPECT_EQ(system_.lines, (std::vector<Line>{{"INFO", "[update] Installer gestartet."}}));
  EXPECT_EQ(system_.launches, 0);
}

// A failed start removes the marker and logs the system's message. The desktop app is relaunched
// only when one had been ended, giving 1 launch with a pid and 0 without.
TEST_F(UpdateTest, AFailedStartRemovesTheMarkerAndBringsTheDesktopAppBack) {
  for (bool ui : {false, true}) {
    SCOPED_TRACE(ui);
    system_.lines.clear();
    system_.launches = 0;
    system_.ui_pids = ui ? std::vector<std::uint32_t>{7} : std::vector<std::uint32_t>{};
    system_.start_result = make_error("Permission denied (os error 13)");
    start_installer(test_settings(), system_,
                    {"0.3.1", std::string(kInstallerPath), std::string(kSignature)});
    EXPECT_FALSE(platform::path_exists(kUpdateMarker));
    EXPECT_EQ(system_.lines,
              (std::vector<Line>{
                  {"ERROR", "[update] Installer nicht gestartet: Permission denied (os error 13)"}}));
    EXPECT_EQ(system_.launches, ui ? 1 : 0);
  }
}

// A file at kStateDir blocks the marker, so nothing is ended or started, and the error names the
// marker.
TEST_F(UpdateTest, AMarkerThatCannotBeWrittenStopsTheStartBeforeAnythingEnds) {
  ASSERT_TRUE(platform::create_directories(R"(C:\ProgramData\Vantoro)").ok());
  ASSERT_TRUE(platform::write_file(kStateDir, "a file in the way").ok());
  system_.ui_pids = {41};
  start_installer(test_settings(), system_, {"0.3.1", std::string(kInstallerPath), std::string(kSignature)});
  EXPECT_TRUE(system_.ended.empty());
  EXPECT_TRUE(system_.started.empty());
  EXPECT_EQ(
      system_.lines,
      (std::vector<Line>{{"ERROR", "[update] Installer nicht gestartet: Markierung nicht geschrieben."}}));
}

// A marker naming the running version means the installer finished. The marker is removed with no
// wait, and because ui was true the desktop app is relaunched.
TEST_F(UpdateTest, MarkerOfTheCurrentVersionBringsTheDesktopAppBack) {
  write_marker(R"({"version":"0.2.0","ui":true})", seconds(5));
  UpdateTask task = make_task();
  EXPECT_TRUE(task.settle());
  EXPECT_FALSE(platform::path_exists(kUpdateMarker));
  EXPECT_TRUE(system_.waits.empty());
  EXPECT_EQ(system_.lines, (std::vector<Line>{{"INFO", "[update] Starte die UI wieder."}}));
  EXPECT_EQ(system_.launches, 1);
}

// A fresh marker for another version means an installer may still be running. The task waits out
// the rest of marker_wait (600 − 100 = 500 s), then reports the update as unfinished and removes
// the marker. With ui false, nothing is relaunched.
TEST_F(UpdateTest, MarkerOfAnotherVersionGetsItsTimeThenIsGivenUp) {
  write_marker(R"({"version":"0.3.1","ui":false})", seconds(100));
  UpdateTask task = make_task();
  EXPECT_TRUE(task.settle());
  EXPECT_EQ(system_.waits, std::vector<milliseconds>{seconds(500)});
  EXPECT_EQ(system_.lines,
            (std::vector<Line>{{"INFO", "[update] Update auf 0.3.1 läuft, warte auf den Installer."},
                               {"ERROR", "[update] Update auf 0.3.1 nicht abgeschlossen."}}));
  EXPECT_FALSE(platform::path_exists(kUpdateMarker));
  EXPECT_EQ(system_.launches, 0);
}

// Age 0 gives the full 600 s wait. Stopping inside it ends run() before any feed check and leaves
// the marker for the next run.
TEST_F(UpdateTest, StopDuringTheMarkerWaitEndsTheTaskAndKeepsTheMarker) {
  write_marker(R"({"version":"0.3.1","ui":true})", seconds(0));
  system_.stop_at_wait = 1;
  UpdateTask task = make_task();
  task.run();
  EXPECT_EQ(system_.waits, std::vector<milliseconds>{seconds(600)});
  EXPECT_TRUE(platform::path_exists(kUpdateMarker));
  EXPECT_TRUE(system_.requests.empty());
  EXPECT_EQ(system_.launches, 0);
}

// At 601 s the marker is past marker_wait, so it is handled without waiting, and ui true
// relaunches the desktop app. Truncated JSON, a missing ui field and a non-boolean ui are each set
// aside as ".corrupt" with no wait and no task log line.
TEST_F(UpdateTest, OldOrUnreadableMarkersNeedNoWait) {
  write_marker(R"({"version":"0.3.1","ui":true})", seconds(601));
  UpdateTask old_marker = make_task();
  EXPECT_TRUE(old_marker.settle());
  EXPECT_TRUE(system_.waits.empty());
  EXPECT_EQ(system_.launches, 1);

  system_.lines.clear();
  for (std::string_view text : {"{", R"({"version":"0.3.1"})", R"({"version":"0.3.1","ui":1})"}) {
    SCOPED_TRACE(text);
    write_marker(text, seconds(0));
    UpdateTask task = make_task();
    EXPECT_TRUE(task.settle());
    EXPECT_FALSE(platform::path_exists(kUpdateMarker));
    // Kept aside rather than deleted: the service's log says why.
    EXPECT_EQ(platform::read_file(std::string(kUpdateMarker) + ".corrupt").value_or(""), text);
  }
  EXPECT_TRUE(system_.lines.empty());
}

// run() removes a leftover update folder and then ticks every 15 s. Three waits of 15 s fit inside
// the hour-long feed period, so only one feed request happens, and 0.2.0 is not newer.
TEST_F(UpdateTest, RunClearsTheUpdateFolderAndTicksUntilTheStop) {
  ASSERT_TRUE(platform::create_directories(kUpdateFolder).ok());
  ASSERT_TRUE(platform::write_file(kInstallerPath, "left from an earlier run").ok());
  system_.serve_feed("0.2.0");
  system_.stop_at_wait = 3;
  UpdateTask task = make_task();
  task.run();
  EXPECT_FALSE(platform::path_exists(kUpdateFolder));
  EXPECT_EQ(system_.waits, std::vector<milliseconds>(3, seconds(15)));
  EXPECT_EQ(system_.feed_requests(), 1u);

  // This run makes no request and must end by itself: three waits are already recorded, so
  // stop_at_wait = 3 can never match again.
  UpdateTask without_folder(test_settings(), system_, deferral_, std::nullopt);
  system_.requests.clear();
  without_folder.run();
  EXPECT_TRUE(system_.requests.empty());

  // A build without a feed address makes no checks and leaves the folder alone.
  ASSERT_TRUE(platform::create_directories(kUpdateFolder).ok());
  // An empty feed URL stands for a build without update checks.
  UpdateSettings no_feed = test_settings();
  no_feed.feed_url.clear();
  UpdateTask without_feed(no_feed, system_, deferral_, std::string(kUpdateFolder));
  without_feed.run();
  EXPECT_TRUE(system_.requests.empty());
  EXPECT_TRUE(platform::path_exists(kUpdateFolder));
}

// The held installer is checked again at start. A changed file fails that check: it is deleted, no
// marker is written, the signature error is logged and the hold is dropped.
TEST_F(UpdateTest, AnInstallerReplacedWhileHeldIsDeletedNotStarted) {
  UpdateTask task = make_task();
  ASSERT_TRUE(task.settle());
  ASSERT_TRUE(task.prepare());
  system_.serve_feed("0.3.1");
  system_.active = true;
  task.tick();
  ASSERT_TRUE(task.held().has_value());
  ASSERT_TRUE(platform::write_file(kInstallerPath, "MZ something else").ok());
  system_.active = false;
  // Advancing 60 s clears the first-minute hold seen in the earlier test, so only the signature
  // check can stop the start.
  system_.clock_.advance(seconds(60));
  task.tick();
  EXPECT_TRUE(system_.started.empty());
  EXPECT_FALSE(platform::path_exists(kInstallerPath));
  EXPECT_FALSE(platform::path_exists(kUpdateMarker));
  EXPECT_EQ(system_.lines.back(),
            (Line{"ERROR", "[update] Signatur falsch: Signatur passt nicht zur Datei"}));
  EXPECT_FALSE(task.held().has_value());
}

// Before any note nothing is deferred. After a note, deferred() holds while now − noted < window:
// true one tick short of 60 s, false at exactly 60 s.
TEST(UpdateDeferralTest, HoldsForSixtyWholeSeconds) {
  const platform::Ticks noted = seconds(1000);
  UpdateDeferral deferral;
  EXPECT_FALSE(deferral.deferred(noted, seconds(60)));
  deferral.note(noted);
  EXPECT_TRUE(deferral.deferred(noted, seconds(60)));
  EXPECT_TRUE(deferral.deferred(noted + seconds(60) - platform::Ticks(1), seconds(60)));
  EXPECT_FALSE(deferral.deferred(noted + seconds(60), seconds(60)));
}

}  // namespace
}  // namespace vantoro::service
