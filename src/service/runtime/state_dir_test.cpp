/*
 * Tests of the service's folder and file checks on a host file system, where each Windows path
 * maps to a host path under a temporary root. Each case plants a link, a folder, a hard link or
 * another owner's file or folder at one of the service's places. It then checks what the start
 * (keep_service_folder, open_file_to_users), a writer (ensure_service_folder, ensure_state_dir,
 * write_service_file) and a reader (check_service_file, check_service_folders) do and log there.
 * The expected texts are the exact lines the service logs.
 */
#include "service/runtime/state_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/paths.h"
#include "service/runtime/settings.h"
#include "service/runtime/state_file.h"
#include "testing/file_text.h"
#include "testing/log_capture.h"
#include "testing/temp_root.h"

namespace vantoro::service {
namespace {

namespace fs = std::filesystem;
using vantoro::testing::logged;

// An owner id that is not the test's effective user; the chown calls to it need privilege, and an
// ASSERT fails the case otherwise. It shows up in the notes as "Besitzer 65534".
constexpr std::uint32_t kOtherAccount = 65534;
constexpr std::string_view kUiLog = R"(C:\ProgramData\Vantoro\ui.log)";

class ServiceFolderTest : public ::testing::Test {
 protected:
  // Each test starts with C:\ProgramData\Vantoro present and owned by the test's own account.
  ServiceFolderTest() { fs::create_directories(host(kProgramDataDir)); }
  // The destructor body runs before root_ is destroyed, so the immutable flag is cleared first.
  // Only the path from the last make_immutable call is remembered.
  ~ServiceFolderTest() override {
    if (!immutable_.empty()) (void)std::system(("chattr -i '" + immutable_ + "' 2>/dev/null").c_str());
  }

  static std::string host(std::string_view windows_path) { return platform::host_path(windows_path).value(); }

  // Makes the file at HOST_PATH one that not even root may change; false where the file system cannot.
  bool make_immutable(const std::string& host_path) {
    // Any failure output is dropped; a nonzero exit means the attribute could not be set, and the
    // caller skips.
    if (std::system(("chattr +i '" + host_path + "' 2>/dev/null").c_str()) != 0) return false;
    immutable_ = host_path;
    return true;
  }

  vantoro::testing::TempRoot root_;
  std::string immutable_;
};

// Only what could widen or redirect the users' writes is set aside; a healthy file whose opening fails stays,
// and the failure is logged as what it is.
TEST_F(ServiceFolderTest, TheUiLogIsSetAsideOnlyForWhatWouldWidenOrRedirectTheUsersWrite) {
  const std::string ui_log = host(kUiLog);
  // Each case plants one of the kinds that open_file_to_users sets aside: a link, a folder, or a
  // file with more than one name.
  const struct {
    const char* what;
    std::function<void()> plant;
    std::string note;
  } cases[] = {
      {"a link", [&] { fs::create_symlink(root_.drive_c() + "/elsewhere", ui_log); },
       "[persist] An der Stelle von ui.log lag eine Verknüpfung; sie wurde als ui.log.corrupt "
       "beiseitegelegt."},
      {"a folder", [&] { fs::create_directory(ui_log); },
       "[persist] An der Stelle von ui.log lag ein Ordner; beiseitegelegt als "
       "C:\\ProgramData\\Vantoro\\ui.log.corrupt."},
      {"a second name",
       [&] {
         std::ofstream(ui_log) << "x";
         fs::create_hard_link(ui_log, root_.drive_c() + "/second");
       },
       "[persist] An der Stelle von ui.log lag eine Datei mit einem zweiten Namen; beiseitegelegt als "
       "C:\\ProgramData\\Vantoro\\ui.log.corrupt."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clearing the earlier .corrupt too means the existence check below proves that this case made
    // its own.
    fs::remove_all(ui_log);
    fs::remove_all(ui_log + ".corrupt");
    c.plant();
    EXPECT_EQ(open_file_to_users(kUiLog), FolderNotes{c.note});
    // After the set-aside, make_file_writable_by_users runs a second time and creates a plain file
    // at the place.
    EXPECT_EQ(platform::file_info(kUiLog)->kind, platform::FileKind::File);
    EXPECT_TRUE(platform::path_exists(std::string(kUiLog) + ".corrupt"));
  }

  fs::remove_all(ui_log);
  fs::remove_all(ui_log + ".corrupt");
  // A healthy file of the test's own with one name, made immutable so that opening it to users
  // fails.
  std::ofstream(ui_log) << "entries\n";
  ::chmod(ui_log.c_str(), 0644);
  if (!make_immutable(ui_log)) GTEST_SKIP() << "this file system keeps no immutable files";
  // The look finds a file with one name, so it is not set aside: there is one note, no .corrupt,
  // and the content is unchanged.
  const FolderNotes notes = open_file_to_users(kUiLog);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_TRUE(notes[0].starts_with("[persist] ui.log nicht für Benutzer geöffnet: ")) << notes[0];
  EXPECT_FALSE(platform::path_exists(std::string(kUiLog) + ".corrupt"));
  EXPECT_EQ(vantoro::testing::read_or_empty(kUiLog), "entries\n");
}

// Reads and in-place writes of the service's files go only through folders of its own, down from
// C:\ProgramData\Vantoro.
TEST_F(ServiceFolderTest, FilesAreUsedOnlyThroughFoldersOfTheServicesOwn) {
  const std::string state = host(kStateDir);
  const std::string file = std::string(kStateDir) + R"(\clock.json)";
  const struct {
    const char* what;
    std::function<void()> plant;
    // Whether both the check and a write are expected to succeed for this case.
    bool held;
  } cases[] = {
      {"missing folders", [] {}, true},
      {"folders of the service's", [&] { fs::create_directories(state); }, true},
      {"a file of the service's",
       [&] { fs::create_directories(state), std::ofstream(state + "/clock.json") << "{}"; }, true},
      {"a link at the state folder",
       [&] {
         fs::create_directories(root_.drive_c() + "/elsewhere");
         fs::create_directory_symlink(root_.drive_c() + "/elsewhere", state);
       },
       false},
      {"another account's state folder",
       [&] {
         fs::create_directories(state);
         ASSERT_EQ(::chown(state.c_str(), kOtherAccount, kOtherAccount), 0);
       },
       false},
      {"another account's file",
       [&] {
         fs::create_directories(state);
         std::ofstream(state + "/clock.json") << "{}";
         ASSERT_EQ(::chown((state + "/clock.json").c_str(), kOtherAccount, kOtherAccount), 0);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(state);
    c.plant();
    // Missing folders end the walk at a missing folder, which is not an error. A link or another
    // account's folder stops the walk, and another account's file fails the final look.
    EXPECT_EQ(check_service_file(file).ok(), c.held);
    // symlink_status is used so that a planted link at the state folder still counts as present.
    if (!fs::exists(fs::symlink_status(state))) continue;  // its writer makes it first
    const std::string log = logged([&] { EXPECT_EQ(write_service_file(file, "{}").ok(), c.held); });
    // A refused write logs its reason; a held one logs nothing.
    EXPECT_EQ(log.empty(), c.held) << log;
  }
  // Elsewhere nothing is looked at.
  EXPECT_TRUE(check_service_file(R"(C:\Users\student\anything.json)"));
}

// A writer never sets aside: what is not the service's stays for the next start, and the write is refused.
TEST_F(ServiceFolderTest, AFolderThatIsNotTheServicesIsRefusedByItsWritersAndSetAsideOnlyAtTheStart) {
  const std::string nmh = host(R"(C:\ProgramData\Vantoro\nmh)");
  fs::create_directories(nmh);
  ::chmod(nmh.c_str(), 0777);
  // World-writable and owned by another account, so that account could change anything inside.
  ASSERT_EQ(::chown(nmh.c_str(), kOtherAccount, kOtherAccount), 0);
  const std::string not_used =
      "[SERVICE][ERROR] [persist] Der Ordner C:\\ProgramData\\Vantoro\\nmh gehört nicht dem Service und wird "
      "nicht "
      "benutzt.\n";
  // Each writer's claim finds the folder occupied and, under Strangers::Refuse, stops at once. It
  // logs the same line both times and leaves the folder in place.
  for (int write = 0; write < 2; ++write) {
    EXPECT_EQ(logged([] {
                EXPECT_FALSE(ensure_service_folder(R"(C:\ProgramData\Vantoro\nmh)",
                                                   platform::FolderAccess::OthersMayRead));
              }),
              not_used);
  }
  EXPECT_FALSE(platform::path_exists(R"(C:\ProgramData\Vantoro\nmh.corrupt)"));

  // The start's claim moves the folder to nmh.corrupt, claims again and makes a fresh one. That
  // gives made = true and one note.
  const KeptFolder kept =
      keep_service_folder(R"(C:\ProgramData\Vantoro\nmh)", platform::FolderAccess::OthersMayRead);
  EXPECT_TRUE(kept.ready);
  EXPECT_TRUE(kept.made);
  ASSERT_EQ(kept.errors.size(), 1u);
  EXPECT_EQ(kept.errors[0],
            "[persist] An der Stelle von nmh lag ein Ordner eines anderen Kontos (Besitzer 65534); "
            "beiseitegelegt als C:\\ProgramData\\Vantoro\\nmh.corrupt.");
  struct stat st {};
  ASSERT_EQ(::lstat(nmh.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, ::geteuid());
  // The fresh folder belongs to the test user; OthersMayRead yields mode 0755 here.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  // The writer now finds the service's own folder, so nothing is logged.
  EXPECT_EQ(logged([] {
              EXPECT_TRUE(ensure_service_folder(R"(C:\ProgramData\Vantoro\nmh)",
                                                platform::FolderAccess::OthersMayRead));
            }),
            "");
}

// A writer claims every folder on the way, C:\ProgramData\Vantoro included, whether or not it exists: what
// stands there instead is refused, and nothing is made through it.
TEST_F(ServiceFolderTest, WritersClaimEveryFolderOnTheWayAndMakeNothingThroughWhatIsNotTheServices) {
  // This time the outermost folder itself is what gets replaced.
  const std::string folder = host(kProgramDataDir);
  const std::string elsewhere = root_.drive_c() + "/elsewhere";
  const struct {
    const char* what;
    std::function<void()> plant;
  } cases[] = {
      {"a link to a folder", [&] { fs::create_directory_symlink(elsewhere, folder); }},
      {"a file", [&] { std::ofstream(folder) << "x"; }},
      {"another account's folder",
       [&] {
         fs::create_directory(folder);
         ASSERT_EQ(::chown(folder.c_str(), kOtherAccount, kOtherAccount), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder);
    fs::remove_all(elsewhere);
    fs::create_directory(elsewhere);
    c.plant();
    // ensure_state_dir claims C:\ProgramData\Vantoro first, refuses what is there and stops before
    // any inner folder.
    EXPECT_EQ(
        logged([] { EXPECT_FALSE(ensure_state_dir()); }),
        "[SERVICE][ERROR] [persist] Der Ordner C:\\ProgramData\\Vantoro gehört nicht dem Service und wird "
        "nicht benutzt.\n");
    EXPECT_FALSE(write_service_file(kCleanStopFlag, "x"));
    // Nothing is created through the link, so its target stays empty.
    EXPECT_TRUE(fs::is_empty(elsewhere));
  }

  // Missing, C:\ProgramData\Vantoro is made by the writer, and nothing is read there before.
  fs::remove_all(folder);
  // A missing C:\ProgramData\Vantoro is refused by check_service_folders
  // (OutermostMissing::Refused).
  EXPECT_FALSE(check_service_folders(kCleanStopFlag));
  EXPECT_EQ(logged([] { EXPECT_FALSE(state_file_exists(kCleanStopFlag)); }), "");
  // Both folders are made; the innermost one is new, so ensure_folder returns true and the info
  // line is logged.
  EXPECT_EQ(logged([] { EXPECT_TRUE(ensure_state_dir()); }),
            "[SERVICE][INFO] [persist] State-Ordner ACL gehärtet (SYSTEM+Admins).\n");
  EXPECT_TRUE(write_service_file(kCleanStopFlag, "x"));
  EXPECT_TRUE(check_service_folders(kCleanStopFlag));
}

}  // namespace
}  // namespace vantoro::service
