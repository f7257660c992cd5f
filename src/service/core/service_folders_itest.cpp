// What a student put in C:\ProgramData\Vantoro before the service first ran (every user may create folders in
// C:\ProgramData): the real service program, started as root, keeps none of it at its own places, and the
// student can change nothing there afterwards but the desktop app's log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "service/core/test_settings.h"
#include "service/runtime/settings.h"
#include "testing/eventually.h"
#include "testing/file_text.h"
#include "testing/programs.h"
#include "testing/second_user.h"
#include "testing/standalone_service.h"
#include "testing/temp_root.h"

namespace vantoro::service {
namespace {

using vantoro::testing::eventually;
using vantoro::testing::read_or_empty;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

constexpr std::string_view kInstalledService = R"(C:\Program Files\Vantoro\vantoro-service.exe)";
constexpr std::string_view kLog = R"(C:\ProgramData\Vantoro\service.log)";

struct Owner {
  std::uint32_t uid = 0;
  std::uint32_t mode = 0;
  bool operator==(const Owner&) const = default;
};

Owner owner_of(const std::string& host) {
  struct stat st {};
  if (::lstat(host.c_str(), &st) != 0) return {~0u, 0};
  return {st.st_uid, st.st_mode & 07777};
}

class PlantedBeforeTheService : public ::testing::Test {
 protected:
  PlantedBeforeTheService() {
    vantoro::testing::install_program(VANTORO_SERVICE_EXE, kInstalledService);
    vantoro::testing::open_to_other_users(root_.path());
    // As on Windows: users may make folders in C:\ProgramData, and have a folder of their own.
    EXPECT_TRUE(platform::create_directories(R"(C:\ProgramData)"));
    EXPECT_EQ(::chmod(host(R"(C:\ProgramData)").c_str(), 01777), 0);
    EXPECT_TRUE(platform::create_directories(R"(C:\Users\student)"));
    EXPECT_EQ(::chown(own_folder_.c_str(), student_.uid(), student_.gid()), 0);
  }

  static std::string host(std::string_view windows_path) { return platform::host_path(windows_path).value(); }

  // Runs the shell COMMAND as the student in C:\ProgramData; gives its exit code.
  int as_student(const std::string& command) {
    platform::LaunchOptions options;
    options.uid = student_.uid();
    options.working_dir = R"(C:\ProgramData)";
    const std::string shell = platform::windows_path_of("/bin/sh");
    auto run = platform::run_program(shell, {shell, "-c", command}, options);
    EXPECT_TRUE(run.ok()) << run.message();
    return run ? run->exit_code : -1;
  }

  std::unique_ptr<vantoro::testing::StandaloneService> start() {
    return std::make_unique<vantoro::testing::StandaloneService>(
        host(kInstalledService), kServicePipeName, 20s,
        std::map<std::string, std::string>{{std::string(kTestSettingsVariable), R"({"timer_cycle_ms":20})"}});
  }

  vantoro::testing::TempRoot root_;
  vantoro::testing::SecondUser student_;
  const std::string own_folder_ = root_.drive_c() + "/Users/student";
};

TEST_F(PlantedBeforeTheService, FilesAndFoldersAtTheServicesNamesAreSetAsideAndItsOwnAreClosed) {
  const std::string mine = own_folder_;
  ASSERT_EQ(as_student("mkdir -m 0777 Vantoro && cd Vantoro && echo mine > service.log && "
                       "echo 1 > session_was_active.flag && echo theirs > '" +
                       mine +
                       "/target' && "
                       "ln -s '" +
                       mine +
                       "/target' ui.log && mkdir -m 0777 state state/logbook && "
                       "echo planted > state/lessons.json && ln -s '" +
                       mine + "' nmh"),
            0);

  auto service = start();
  ASSERT_TRUE(service->ready());
  ASSERT_TRUE(
      eventually([] { return platform::path_exists(R"(C:\ProgramData\Vantoro\state\lessons.json)"); }));

  const std::string folder = host(kProgramDataDir);
  EXPECT_EQ(owner_of(folder), (Owner{0, 0755}));
  EXPECT_EQ(owner_of(folder + "/state"), (Owner{0, 0700}));
  EXPECT_EQ(owner_of(folder + "/service.log").uid, 0u);
  EXPECT_EQ(owner_of(folder + "/ui.log"), (Owner{0, 0666}));
  // What the student put there lies beside, as it was; nothing was written through the links.
  EXPECT_EQ(read_or_empty(R"(C:\ProgramData\Vantoro\service.log.corrupt)"), "mine\n");
  EXPECT_EQ(read_or_empty(R"(C:\ProgramData\Vantoro\state.corrupt\lessons.json)"), "planted\n");
  EXPECT_EQ(owner_of(folder + "/session_was_active.flag.corrupt").uid, student_.uid());
  EXPECT_EQ(platform::file_info(R"(C:\ProgramData\Vantoro\ui.log.corrupt)")->kind, platform::FileKind::Link);
  EXPECT_EQ(platform::file_info(R"(C:\ProgramData\Vantoro\nmh.corrupt)")->kind, platform::FileKind::Link);
  EXPECT_EQ(read_or_empty(platform::windows_path_of(mine + "/target")), "theirs\n");
  EXPECT_EQ(platform::list_directory(platform::windows_path_of(mine))->size(), 1u);

  const std::string log = read_or_empty(kLog);
  EXPECT_EQ(log.find("was_restarted=true"), std::string::npos);
  const std::string foreign = "eines anderen Kontos (Besitzer " + std::to_string(student_.uid()) + ")";
  EXPECT_THAT(log, HasSubstr("[ERROR] [persist] An der Stelle von service.log lag eine Datei " + foreign +
                             "; beiseitegelegt als C:\\ProgramData\\Vantoro\\service.log.corrupt.\n"));
  EXPECT_THAT(log, HasSubstr("[ERROR] [persist] An der Stelle von state lag ein Ordner " + foreign +
                             "; beiseitegelegt als C:\\ProgramData\\Vantoro\\state.corrupt.\n"));
  EXPECT_THAT(log, HasSubstr("[ERROR] [persist] An der Stelle von ui.log lag eine Verknüpfung; sie wurde als "
                             "ui.log.corrupt beiseitegelegt.\n"));

  // Afterwards the student changes nothing of the service's, and still writes the desktop app's log.
  for (const char* attempt :
       {"touch Vantoro/planted", "echo x >> Vantoro/service.log", "rm -f Vantoro/service.log",
        "chmod 0777 Vantoro/state", "touch Vantoro/state/x", "mv Vantoro/state Vantoro/mine"}) {
    EXPECT_NE(as_student(attempt), 0) << attempt;
  }
  EXPECT_EQ(as_student("echo line >> Vantoro/ui.log && echo line >> Vantoro/ui.log.1"), 0);
  EXPECT_EQ(owner_of(folder + "/state"), (Owner{0, 0700}));
}

// A link at the state folder's place would have the service write and rename its state files in the folder
// it names.
TEST_F(PlantedBeforeTheService, AStateFolderLinkedElsewhereIsSetAsideNeverWrittenThrough) {
  ASSERT_EQ(as_student("mkdir -m 0777 Vantoro && ln -s '" + own_folder_ + "' Vantoro/state"), 0);
  auto service = start();
  ASSERT_TRUE(service->ready());
  ASSERT_TRUE(
      eventually([] { return platform::path_exists(R"(C:\ProgramData\Vantoro\state\lessons.json)"); }));
  EXPECT_EQ(owner_of(host(kStateDir)), (Owner{0, 0700}));
  EXPECT_EQ(platform::file_info(std::string(kStateDir) + ".corrupt")->kind, platform::FileKind::Link);
  EXPECT_TRUE(platform::list_directory(platform::windows_path_of(own_folder_))->empty());
}

}  // namespace
}  // namespace vantoro::service
