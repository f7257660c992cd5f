// What a student put in C:\ProgramData before the service first ran, or puts there while it starts (every
// user may create folders in C:\ProgramData): the real service program, started as root, uses none of it, and
// the student can change nothing of the service's afterwards but the desktop app's log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <regex>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/service_control.h"
#include "platform/step_hold.h"
#include "platform/winpath.h"
#include "service/core/test_settings.h"
#include "service/install/install_settings.h"
#include "service/runtime/settings.h"
#include "testing/descriptors.h"
#include "testing/end_child.h"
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

// The installed service run with ARGS, held at each step of HOLDS until the test lets it go on. However the
// test ends, every hold is let go before the run is awaited: a failed assertion never waits out the rest.
class HeldService {
 public:
  HeldService(std::string folder, std::vector<std::string> args, const std::vector<std::string>& holds)
      : folder_(std::move(folder)) {
    std::string wanted;
    for (const std::string& hold : holds) wanted += hold + "\n";
    platform::LaunchOptions options;
    options.environment[std::string(platform::kStepHoldVariable)] = wanted;
    run_ = std::async(std::launch::async, [args = std::move(args), options] {
      auto run = platform::run_program(args.front(), args, options);
      return run ? *run : platform::ProgramRun{-1, {}, run.message()};
    });
  }
  HeldService(HeldService&&) = default;
  ~HeldService() {
    if (!run_.valid()) return;
    let_all_go();
    run_.wait();
  }

  // Waits until the run reaches hold N; false when it ended before.
  bool reached(int n) {
    const std::string file = folder_ + "/reached-" + std::to_string(n);
    (void)eventually(
        [&] { return std::filesystem::exists(file) || run_.wait_for(0s) == std::future_status::ready; });
    return std::filesystem::exists(file);
  }
  // The step and path of hold N, once reached.
  std::string step(int n) const { return read_host(folder_ + "/reached-" + std::to_string(n)); }
  void let_go(int n) const { std::filesystem::create_directories(folder_ + "/go-" + std::to_string(n)); }
  void let_all_go() const { std::filesystem::create_directories(folder_ + "/go-all"); }

  // Lets the run go on from hold to hold, ACT acting at each with its number and step, until it ends.
  platform::ProgramRun act_at_each(const std::function<void(int, const std::string&)>& act) {
    for (int n = 1; reached(n); ++n) {
      act(n, step(n));
      let_go(n);
    }
    return finish();
  }
  platform::ProgramRun finish() {
    let_all_go();
    return run_.get();
  }

 private:
  static std::string read_host(const std::string& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string folder_;
  std::future<platform::ProgramRun> run_;
};

// What a process may hold open at once, as on a machine's default: the service runs with this limit in the
// tests that need one, whatever the test's own is.
constexpr rlim_t kServiceDescriptors = 1024;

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

  // A process of the student's that puts a link to their own folder at C:\ProgramData\Vantoro again and
  // again, as fast as it can, until the end of the test.
  void keep_linking() {
    platform::LaunchOptions options;
    options.uid = student_.uid();
    options.working_dir = R"(C:\ProgramData)";
    const std::string perl = platform::windows_path_of("/usr/bin/perl");
    auto pid = platform::start_program(
        perl, {perl, "-e", "while (1) { symlink($ARGV[0], 'Vantoro') }", own_folder_}, options);
    ASSERT_TRUE(pid.ok()) << pid.message();
    linkers_.push_back(*pid);
  }

  void TearDown() override {
    for (platform::ProcessId pid : linkers_) vantoro::testing::end_child(pid);
  }

  // Runs the installed service with ARGS, held at each of HOLDS ("<step> <path>", platform/step_hold.h).
  HeldService run_held(std::vector<std::string> args, std::vector<std::string> holds) {
    args.insert(args.begin(), platform::windows_path_of(host(kInstalledService)));
    return HeldService(hold_, std::move(args), holds);
  }
  HeldService run_held(std::vector<std::string> args, std::string_view step, std::string_view path) {
    return run_held(std::move(args), {std::string(step) + " " + std::string(path)});
  }

  // The student at each hold: a link to TARGET at C:\ProgramData\Vantoro, there at every odd look at that
  // place and gone at every even one, and there at any other step.
  std::function<void(int, const std::string&)> link_there_then_gone(const std::string& target) {
    return [this, target, looks = 0](int, const std::string& step) mutable {
      const bool there = step != "look " + std::string(kProgramDataDir) || ++looks % 2 == 1;
      EXPECT_EQ(as_student(there ? "ln -sfn '" + target + "' Vantoro" : "rm -f Vantoro"), 0) << step;
    };
  }

  // Whether any of the browsers' host keys is registered.
  static bool a_host_key_is_registered() {
    auto& registry = platform::system_registry();
    if (registry.key_exists(platform::win_join(kMachineRoot, kFirefoxHostKey))) return true;
    for (std::string_view key : kChromiumHostKeys) {
      if (registry.key_exists(platform::win_join(kMachineRoot, key))) return true;
    }
    return false;
  }

  // As the student, a folder at the Windows path PATH with a tree inside deeper than the descriptors the
  // service may hold open (kServiceDescriptors): each level of its removal holds one, so the service cannot
  // remove it.
  void plant_too_deep_to_remove(std::string_view path) {
    const std::string levels = std::to_string(kServiceDescriptors + 100);
    ASSERT_EQ(as_student("mkdir -m 0777 '" + host(path) + "' && cd '" + host(path) +
                         "' && perl -e 'for (1 .. " + levels + ") { mkdir q(d) or die; chdir q(d) or die }'"),
              0);
    deep_.push_back(host(path));
  }

  // Makes the host path HOST something that not even root may remove or rename; false where the file system
  // keeps no such attribute.
  bool make_immutable(const std::string& host) {
    if (std::system(("chattr +i '" + host + "' 2>/dev/null").c_str()) != 0) return false;
    held_.push_back(host);
    return true;
  }

  ~PlantedBeforeTheService() override {
    for (const std::string& file : held_) (void)std::system(("chattr -i '" + file + "'").c_str());
    // rm removes a tree of any depth, which the root's own removal may not.
    for (const std::string& tree : deep_) (void)std::system(("rm -rf '" + tree + "'").c_str());
  }

  std::unique_ptr<vantoro::testing::StandaloneService> start() {
    return std::make_unique<vantoro::testing::StandaloneService>(
        host(kInstalledService), kServicePipeName, 20s,
        std::map<std::string, std::string>{{std::string(kTestSettingsVariable), R"({"timer_cycle_ms":20})"}});
  }

  bool own_folder_is_empty() {
    return platform::list_directory(platform::windows_path_of(own_folder_))->empty();
  }

  vantoro::testing::TempRoot root_;
  vantoro::testing::SecondUser student_;
  const std::string own_folder_ = root_.drive_c() + "/Users/student";
  const std::string hold_ = root_.path() + "/test-hold";
  std::vector<platform::ProcessId> linkers_;
  std::vector<std::string> held_;
  std::vector<std::string> deep_;
};

TEST_F(PlantedBeforeTheService, AFolderTheStudentMadeIsSetAsideWholeAndTheServiceMakesItsOwn) {
  const std::string mine = own_folder_;
  ASSERT_EQ(as_student("mkdir -m 0777 Vantoro && cd Vantoro && echo mine > service.log && "
                       "echo 1 > session_was_active.flag && echo theirs > '" +
                       mine + "/target' && ln -s '" + mine +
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
  // What the student made lies beside, as it was; nothing was written through its links.
  EXPECT_EQ(owner_of(folder + ".corrupt"), (Owner{student_.uid(), 0777}));
  EXPECT_EQ(read_or_empty(R"(C:\ProgramData\Vantoro.corrupt\service.log)"), "mine\n");
  EXPECT_EQ(read_or_empty(R"(C:\ProgramData\Vantoro.corrupt\state\lessons.json)"), "planted\n");
  EXPECT_EQ(read_or_empty(platform::windows_path_of(mine + "/target")), "theirs\n");
  EXPECT_EQ(platform::list_directory(platform::windows_path_of(mine))->size(), 1u);

  const std::string log = read_or_empty(kLog);
  EXPECT_EQ(log.find("was_restarted=true"), std::string::npos);
  EXPECT_THAT(log,
              HasSubstr("[ERROR] [persist] An der Stelle von Vantoro lag ein Ordner eines anderen Kontos "
                        "(Besitzer " +
                        std::to_string(student_.uid()) +
                        "); beiseitegelegt als C:\\ProgramData\\Vantoro.corrupt.\n"));

  // Afterwards the student changes nothing of the service's, and still writes the desktop app's log.
  const std::vector<std::string> attempts = {"touch Vantoro/planted",
                                             "echo x >> Vantoro/service.log",
                                             "rm -f Vantoro/service.log",
                                             "chmod 0777 Vantoro/state",
                                             "touch Vantoro/state/x",
                                             "mv Vantoro/state Vantoro/mine",
                                             "mv Vantoro mine",
                                             "rm -rf Vantoro",
                                             "ln -sfn '" + mine + "' Vantoro"};
  for (const std::string& attempt : attempts) {
    EXPECT_NE(as_student(attempt), 0) << attempt;
  }
  EXPECT_EQ(as_student("echo line >> Vantoro/ui.log && echo line >> Vantoro/ui.log.1"), 0);
  EXPECT_EQ(owner_of(folder), (Owner{0, 0755}));
  EXPECT_EQ(owner_of(folder + "/state"), (Owner{0, 0700}));
}

// A link or a file at the folder's own place: set aside, never written through.
TEST_F(PlantedBeforeTheService, ALinkOrAFileAtTheFoldersPlaceIsSetAside) {
  for (const std::string& plant : {"ln -s '" + own_folder_ + "' Vantoro", std::string("echo x > Vantoro")}) {
    SCOPED_TRACE(plant);
    ASSERT_EQ(std::system(("rm -rf '" + host(kProgramDataDir) + "'").c_str()), 0);
    ASSERT_EQ(as_student(plant), 0);
    auto service = start();
    ASSERT_TRUE(service->ready());
    ASSERT_TRUE(
        eventually([] { return platform::path_exists(R"(C:\ProgramData\Vantoro\state\lessons.json)"); }));
    EXPECT_EQ(owner_of(host(kProgramDataDir)), (Owner{0, 0755}));
    EXPECT_NE(platform::file_info(std::string(kProgramDataDir) + ".corrupt")->kind,
              platform::FileKind::Folder);
    EXPECT_TRUE(own_folder_is_empty());
  }
}

// A folder of the service's whose inside an earlier version took over from the student (it took the
// student's folder over, contents and all): each of the service's names there is set aside.
TEST_F(PlantedBeforeTheService, WhatAnEarlierTakeOverLeftInsideIsSetAsideNameByName) {
  const std::string folder = host(kProgramDataDir);
  ASSERT_TRUE(platform::create_directories(kProgramDataDir));
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  ASSERT_EQ(as_student("cd Vantoro && echo mine > service.log && echo 1 > session_was_active.flag && "
                       "ln -s '" +
                       own_folder_ +
                       "/target' ui.log && mkdir -m 0777 state state/logbook && "
                       "echo planted > state/lessons.json && ln -s '" +
                       own_folder_ + "' nmh"),
            0);
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);

  auto service = start();
  ASSERT_TRUE(service->ready());
  ASSERT_TRUE(
      eventually([] { return platform::path_exists(R"(C:\ProgramData\Vantoro\state\lessons.json)"); }));
  EXPECT_EQ(owner_of(folder + "/state"), (Owner{0, 0700}));
  EXPECT_EQ(owner_of(folder + "/ui.log"), (Owner{0, 0666}));
  EXPECT_EQ(read_or_empty(R"(C:\ProgramData\Vantoro\service.log.corrupt)"), "mine\n");
  EXPECT_EQ(read_or_empty(R"(C:\ProgramData\Vantoro\state.corrupt\lessons.json)"), "planted\n");
  EXPECT_EQ(owner_of(folder + "/session_was_active.flag.corrupt").uid, student_.uid());
  EXPECT_EQ(platform::file_info(R"(C:\ProgramData\Vantoro\ui.log.corrupt)")->kind, platform::FileKind::Link);
  EXPECT_EQ(platform::file_info(R"(C:\ProgramData\Vantoro\nmh.corrupt)")->kind, platform::FileKind::Link);
  EXPECT_TRUE(own_folder_is_empty());

  const std::string log = read_or_empty(kLog);
  EXPECT_EQ(log.find("was_restarted=true"), std::string::npos);
  const std::string foreign = "eines anderen Kontos (Besitzer " + std::to_string(student_.uid()) + ")";
  EXPECT_THAT(log, HasSubstr("[ERROR] [persist] An der Stelle von service.log lag eine Datei " + foreign +
                             "; beiseitegelegt als C:\\ProgramData\\Vantoro\\service.log.corrupt.\n"));
  EXPECT_THAT(log, HasSubstr("[ERROR] [persist] An der Stelle von state lag ein Ordner " + foreign +
                             "; beiseitegelegt als C:\\ProgramData\\Vantoro\\state.corrupt.\n"));
  EXPECT_THAT(log, HasSubstr("[ERROR] [persist] An der Stelle von ui.log lag eine Verknüpfung; sie wurde als "
                             "ui.log.corrupt beiseitegelegt.\n"));
}

// The student's state folder from an earlier take-over cannot be moved at all (here not even root may move
// it; on Windows a file kept open in it is enough): the service runs, but reads and writes nothing there, and
// leaves its rights as they are.
TEST_F(PlantedBeforeTheService, AForeignStateFolderThatCannotBeSetAsideIsNotUsed) {
  const std::string folder = host(kProgramDataDir);
  ASSERT_TRUE(platform::create_directories(kProgramDataDir));
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  ASSERT_EQ(as_student("mkdir -m 0777 Vantoro/state && echo '{}' > Vantoro/state/telemetry.json"), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  if (!make_immutable(folder + "/state")) GTEST_SKIP() << "this file system keeps no immutable files";

  auto service = start();
  ASSERT_TRUE(service->ready());
  // Once at the start, then by the first writer of a state file.
  const std::string not_used =
      "[ERROR] [persist] Der Ordner C:\\ProgramData\\Vantoro\\state gehört nicht dem Service und wird nicht "
      "benutzt.\n";
  ASSERT_TRUE(eventually([&] {
    const std::string log = read_or_empty(kLog);
    return log.find(not_used) != log.rfind(not_used);
  }));
  EXPECT_EQ(owner_of(folder + "/state"), (Owner{student_.uid(), 0777}));
  EXPECT_EQ(*platform::list_directory(R"(C:\ProgramData\Vantoro\state)"),
            std::vector<std::string>{"telemetry.json"});

  const std::string log = read_or_empty(kLog);
  EXPECT_EQ(log.find("gehärtet"), std::string::npos) << log;
  EXPECT_THAT(log, HasSubstr("; Beiseitelegen fehlgeschlagen: Operation not permitted (os error 1)"));
}

// Where the folder's place cannot be cleared at all, the start stops and writes nothing anywhere.
TEST_F(PlantedBeforeTheService, AStartWhoseFolderCannotBeTakenStopsAndWritesNothing) {
  ASSERT_EQ(as_student("mkdir -m 0777 Vantoro"), 0);
  if (!make_immutable(host(kProgramDataDir))) GTEST_SKIP() << "this file system keeps no immutable files";
  auto service = start();
  EXPECT_FALSE(service->ready());
  EXPECT_TRUE(own_folder_is_empty());
  EXPECT_EQ(owner_of(host(kProgramDataDir)), (Owner{student_.uid(), 0777}));
  EXPECT_TRUE(platform::list_directory(kProgramDataDir)->empty());
}

// The names in the folder FOLDER of what a set-aside moved to a fresh name beside NAME.corrupt, which it
// could not remove.
std::vector<std::string> set_aside_beside(std::string_view folder, std::string_view name) {
  const std::regex fresh(std::string(name) + R"(\.corrupt-[0-9a-f]{16})");
  const std::vector<std::string> entries =
      platform::list_directory(folder).value_or(std::vector<std::string>{});
  std::vector<std::string> found;
  for (const std::string& entry : entries)
    if (std::regex_match(entry, fresh)) found.push_back(entry);
  return found;
}

// The student makes an old set-aside that the service cannot remove, C:\ProgramData\Vantoro.corrupt (here a
// tree too deep; on Windows a file kept open in it does), and puts a link at C:\ProgramData\Vantoro: the link
// goes to a fresh name beside it, and the start or the install takes the folder. Inside the service's folder
// as well, where an earlier take-over left the student's state folder beside such a state.corrupt.
TEST_F(PlantedBeforeTheService, AnOldSetAsideThatCannotBeRemovedDeniesNeitherTheStartNorTheInstall) {
  vantoro::testing::install_program(VANTORO_SC, R"(C:\Windows\System32\sc.exe)");
  vantoro::testing::install_program(VANTORO_PROBE, R"(C:\Program Files\Vantoro\vantoro-bridge.exe)");
  const std::string folder = host(kProgramDataDir);
  plant_too_deep_to_remove(std::string(kProgramDataDir) + ".corrupt");
  const std::string service = platform::windows_path_of(host(kInstalledService));
  for (const std::string way : {"start", "--install"}) {
    SCOPED_TRACE(way);
    ASSERT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
    ASSERT_EQ(as_student("ln -s '" + own_folder_ + "' Vantoro"), 0);
    const std::vector<std::string> earlier = set_aside_beside(R"(C:\ProgramData)", "Vantoro");
    std::string said;  // the service's log, or what the install wrote, which opens none
    if (way == "start") {
      const vantoro::testing::DescriptorLimit limit(kServiceDescriptors);
      EXPECT_TRUE(start()->ready());
      said = read_or_empty(kLog);
    } else {
      const vantoro::testing::DescriptorLimit limit(kServiceDescriptors);
      auto install = platform::run_program(service, {service, "--install"});
      ASSERT_TRUE(install.ok()) << install.message();
      EXPECT_EQ(install->exit_code, 0) << install->errors;
      said = install->errors;
    }
    EXPECT_EQ(owner_of(folder), (Owner{0, 0755}));
    EXPECT_TRUE(own_folder_is_empty());
    EXPECT_EQ(owner_of(folder + ".corrupt"), (Owner{student_.uid(), 0777}));
    std::vector<std::string> beside = set_aside_beside(R"(C:\ProgramData)", "Vantoro");
    std::erase_if(beside, [&](const std::string& name) { return std::ranges::count(earlier, name) > 0; });
    ASSERT_EQ(beside.size(), 1u);
    EXPECT_EQ(platform::file_info(std::string(R"(C:\ProgramData\)") + beside.front())->kind,
              platform::FileKind::Link);
    EXPECT_THAT(said, HasSubstr("[persist] An der Stelle von Vantoro lag eine Verknüpfung; sie wurde als " +
                                beside.front() + " beiseitegelegt."));
  }

  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  ASSERT_EQ(as_student("mkdir -m 0777 Vantoro/state && echo planted > Vantoro/state/lessons.json"), 0);
  plant_too_deep_to_remove(std::string(kProgramDataDir) + R"(\state.corrupt)");
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  {
    const vantoro::testing::DescriptorLimit limit(kServiceDescriptors);
    auto service = start();
    ASSERT_TRUE(service->ready());
  }
  EXPECT_EQ(owner_of(folder + "/state"), (Owner{0, 0700}));
  const std::vector<std::string> beside = set_aside_beside(kProgramDataDir, "state");
  ASSERT_EQ(beside.size(), 1u);
  EXPECT_EQ(read_or_empty(std::string(kProgramDataDir) + "\\" + beside.front() + R"(\lessons.json)"),
            "planted\n");
  EXPECT_EQ(owner_of(folder + "/state.corrupt").uid, student_.uid());
}

// The student keeps putting a link at the folder's place while the service starts on a fresh root: whoever
// wins, the service's files never land in the student's folder.
TEST_F(PlantedBeforeTheService, ALinkPutBackAgainAndAgainDuringTheStartNeverGetsTheServicesFiles) {
  for (int i = 0; i < 4; ++i) keep_linking();
  int started = 0;
  for (int run = 0; run < 4; ++run) {
    SCOPED_TRACE(run);
    {
      auto service = start();
      if (service->ready()) {
        ++started;
        EXPECT_EQ(owner_of(host(kProgramDataDir)), (Owner{0, 0755}));
      }
    }
    EXPECT_TRUE(own_folder_is_empty());
    (void)std::system(
        ("rm -rf '" + host(kProgramDataDir) + "' '" + host(kProgramDataDir) + ".corrupt'").c_str());
  }
  std::cout << started << " of 4 starts served\n";
}

// The same during --install: it takes the folder before it registers anything, so an install that loses the
// race leaves no service behind, and one that wins has the folder as its own.
TEST_F(PlantedBeforeTheService, AnInstallThatLosesTheRaceForItsFolderRegistersNothing) {
  const std::string sc = vantoro::testing::install_program(VANTORO_SC, R"(C:\Windows\System32\sc.exe)");
  vantoro::testing::install_program(VANTORO_PROBE, R"(C:\Program Files\Vantoro\vantoro-bridge.exe)");
  const std::string service = platform::windows_path_of(host(kInstalledService));
  for (int i = 0; i < 4; ++i) keep_linking();
  int installed = 0;
  for (int run = 0; run < 4; ++run) {
    SCOPED_TRACE(run);
    auto install = platform::run_program(service, {service, "--install"});
    ASSERT_TRUE(install.ok()) << install.message();
    auto registered = platform::query_service_config(kServiceName);
    auto run_value =
        platform::system_registry().get_value(platform::win_join(kMachineRoot, kRunKey), kRunValueName);
    if (install->exit_code == 0) {
      ++installed;
      EXPECT_EQ(owner_of(host(kProgramDataDir)), (Owner{0, 0755}));
      EXPECT_TRUE(registered.ok());
      EXPECT_TRUE(run_value.ok());
      EXPECT_TRUE(a_host_key_is_registered());
      auto removed = platform::run_program(service, {service, "--uninstall"});
      ASSERT_TRUE(removed.ok() && removed->exit_code == 0) << removed->errors;
    } else {
      EXPECT_THAT(install->errors, HasSubstr("kein Ordner des Service"));
      EXPECT_FALSE(registered.ok());
      EXPECT_FALSE(run_value.ok());
      EXPECT_FALSE(a_host_key_is_registered());
    }
    EXPECT_TRUE(own_folder_is_empty());
    (void)std::system(
        ("rm -rf '" + host(kProgramDataDir) + "' '" + host(kProgramDataDir) + ".corrupt'").c_str());
  }
  std::cout << installed << " of 4 installs done\n";
}

// A writer held at its claims while the student acts: no folder on the way is skipped because it exists, so a
// link put at C:\ProgramData\Vantoro meanwhile is refused, and a folder once claimed cannot be swapped.
TEST_F(PlantedBeforeTheService, AWriterHeldAtItsClaimsWritesNothingThroughALinkPutThereMeanwhile) {
  const std::string folder = host(kProgramDataDir);
  const struct {
    const char* held_at;
    std::string act;
    bool student_acts;
  } cases[] = {
      {R"(C:\ProgramData\Vantoro)", "ln -s '" + own_folder_ + "' Vantoro", true},
      {R"(C:\ProgramData\Vantoro\state)",
       "mv Vantoro gone || rm -rf Vantoro || ln -sfn '" + own_folder_ + "' Vantoro", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.held_at);
    (void)std::system(("rm -rf '" + folder + "' '" + hold_ + "'").c_str());
    auto clean_stop = run_held({"--clean-stop"}, "claim", c.held_at);
    ASSERT_TRUE(clean_stop.reached(1));
    EXPECT_EQ(as_student(c.act) == 0, c.student_acts);
    const platform::ProgramRun run = clean_stop.finish();

    EXPECT_TRUE(own_folder_is_empty());
    EXPECT_EQ(run.exit_code, c.student_acts ? 1 : 0) << run.errors;
    if (c.student_acts) {
      EXPECT_EQ(platform::file_info(kProgramDataDir)->kind, platform::FileKind::Link);
      EXPECT_THAT(run.errors, HasSubstr("[persist] Der Ordner C:\\ProgramData\\Vantoro gehört nicht dem "
                                        "Service und wird nicht benutzt.\n"));
      EXPECT_EQ(run.errors.find("gehärtet"), std::string::npos) << run.errors;
    } else {
      EXPECT_EQ(owner_of(folder), (Owner{0, 0755}));
      EXPECT_EQ(owner_of(folder + "/state"), (Owner{0, 0700}));
      EXPECT_TRUE(platform::path_exists(R"(C:\ProgramData\Vantoro\state\clean_stop.flag)"));
      EXPECT_THAT(run.errors, HasSubstr("State-Ordner ACL gehärtet"));
    }
  }
}

// --install held at every claim of its folder, with a link put back before each (a file before the sixth):
// after the last set-aside it makes the folder once more, and an install that still has none registers
// nothing, the browsers' hosts included, and says why in one line.
TEST_F(PlantedBeforeTheService, AnInstallHeldAtEveryClaimRegistersOnlyWithAFolderOfItsOwn) {
  vantoro::testing::install_program(VANTORO_SC, R"(C:\Windows\System32\sc.exe)");
  vantoro::testing::install_program(VANTORO_PROBE, R"(C:\Program Files\Vantoro\vantoro-bridge.exe)");
  const std::string folder = host(kProgramDataDir);
  for (const int links : {6, 5}) {
    SCOPED_TRACE(std::to_string(links) + " links");
    (void)std::system(("rm -rf '" + folder + "' '" + folder + ".corrupt' '" + hold_ + "'").c_str());
    auto install = run_held({"--install"}, "claim", kProgramDataDir);
    for (int n = 1; n <= links; ++n) {
      ASSERT_TRUE(install.reached(n));
      // At the sixth and last claim a file, so the final error names what stood there at that one.
      ASSERT_EQ(as_student(n < 6 ? "ln -s '" + own_folder_ + "' Vantoro" : std::string("echo x > Vantoro")),
                0);
      install.let_go(n);
    }
    if (links < 6) {
      ASSERT_TRUE(install.reached(links + 1)) << "a make follows the last set-aside";
    }
    const platform::ProgramRun run = install.finish();
    auto registered = platform::query_service_config(kServiceName);
    auto run_value =
        platform::system_registry().get_value(platform::win_join(kMachineRoot, kRunKey), kRunValueName);

    EXPECT_TRUE(own_folder_is_empty());
    if (links == 6) {
      EXPECT_FALSE(std::filesystem::exists(hold_ + "/reached-7")) << "six claims at most";
      EXPECT_EQ(run.exit_code, 1);
      const std::string why =
          "[INSTALL] Fehler: C:\\ProgramData\\Vantoro ist nach 6 Versuchen kein Ordner des Service (zuletzt "
          "lag dort eine Datei); dort wird nichts gelesen oder geschrieben.\n";
      EXPECT_THAT(run.errors, HasSubstr(why));
      EXPECT_EQ(run.errors.find("kein Ordner des Service"), run.errors.rfind("kein Ordner des Service"));
      EXPECT_FALSE(registered.ok());
      EXPECT_FALSE(run_value.ok());
      EXPECT_FALSE(a_host_key_is_registered());
      EXPECT_EQ(platform::file_info(kProgramDataDir)->kind, platform::FileKind::File);
    } else {
      EXPECT_EQ(run.exit_code, 0) << run.errors;
      EXPECT_EQ(owner_of(folder), (Owner{0, 0755}));
      EXPECT_TRUE(registered.ok());
      EXPECT_TRUE(run_value.ok());
      EXPECT_TRUE(a_host_key_is_registered());
      EXPECT_TRUE(platform::path_exists(R"(C:\ProgramData\Vantoro\nmh\com.vantoro.bridge.json)"));
      ASSERT_EQ(platform::run_program(platform::windows_path_of(host(kInstalledService)),
                                      {platform::windows_path_of(host(kInstalledService)), "--uninstall"})
                    .value()
                    .exit_code,
                0);
    }
  }
}

// --uninstall removes the manifest folder only through folders of the service's, and says when it does not:
// what a link at C:\ProgramData\Vantoro names is never touched, and a folder once the service's cannot be
// swapped while the removal is held.
TEST_F(PlantedBeforeTheService, UninstallRemovesTheManifestFolderOnlyThroughFoldersOfTheServicesOwn) {
  const std::string folder = host(kProgramDataDir);
  const std::string decoy = host(R"(C:\ProgramData\Decoy)");
  const struct {
    const char* what;
    std::function<void()> plant;
    std::string said;
    bool removed;
  } cases[] = {
      {"no folder", [] {}, "[PROVISION] Der Ordner C:\\ProgramData\\Vantoro\\nmh fehlt; nichts entfernt.\n",
       false},
      {"the student's link", [&] { ASSERT_EQ(as_student("ln -s '" + decoy + "' Vantoro"), 0); },
       "[PROVISION] An der Stelle des Ordners C:\\ProgramData\\Vantoro liegt eine Verknüpfung; dort wird "
       "nichts entfernt.\n",
       false},
      {"the service's folder",
       [&] {
         ASSERT_TRUE(platform::create_directories(R"(C:\ProgramData\Vantoro\nmh)"));
         ASSERT_TRUE(platform::write_file(R"(C:\ProgramData\Vantoro\nmh\com.vantoro.bridge.json)", "{}"));
       },
       "[PROVISION] System-Spuren entfernt", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    (void)std::system(("rm -rf '" + folder + "' '" + hold_ + "'").c_str());
    ASSERT_TRUE(platform::create_directories(R"(C:\ProgramData\Decoy\nmh)"));
    ASSERT_TRUE(platform::write_file(R"(C:\ProgramData\Decoy\nmh\keep)", "root's"));
    c.plant();
    auto uninstall = run_held({"--uninstall"}, "remove", R"(C:\ProgramData\Vantoro\nmh)");
    if (c.removed) {
      ASSERT_TRUE(uninstall.reached(1));
      EXPECT_NE(as_student("mv Vantoro gone || rm -rf Vantoro || ln -sfn '" + decoy + "' Vantoro"), 0);
    }
    const platform::ProgramRun run = uninstall.finish();
    EXPECT_THAT(run.errors, HasSubstr(c.said));
    if (c.removed) {
      EXPECT_FALSE(platform::path_exists(R"(C:\ProgramData\Vantoro\nmh)"));
    }
    EXPECT_EQ(read_or_empty(R"(C:\ProgramData\Decoy\nmh\keep)"), "root's");
  }
}

// The student's link at C:\ProgramData\Vantoro is there at one look and gone at the next, and back at the
// removal: each folder is decided from one look, so nothing of what the link names is removed.
TEST_F(PlantedBeforeTheService, AnUninstallDecidesEachFolderFromOneLook) {
  ASSERT_TRUE(platform::create_directories(R"(C:\ProgramData\Decoy\nmh)"));
  ASSERT_TRUE(platform::write_file(R"(C:\ProgramData\Decoy\nmh\keep)", "root's"));
  auto uninstall =
      run_held({"--uninstall"}, {"look C:\\ProgramData\\Vantoro", "look C:\\ProgramData\\Vantoro\\nmh",
                                 "remove C:\\ProgramData\\Vantoro\\nmh"});
  const platform::ProgramRun run =
      uninstall.act_at_each(link_there_then_gone(host(R"(C:\ProgramData\Decoy)")));
  EXPECT_EQ(read_or_empty(R"(C:\ProgramData\Decoy\nmh\keep)"), "root's") << run.errors;
  // Decided at its first look, which saw the link.
  EXPECT_THAT(run.errors,
              HasSubstr("[PROVISION] An der Stelle des Ordners C:\\ProgramData\\Vantoro liegt eine "
                        "Verknüpfung; dort wird nichts entfernt.\n"));
}

// The same around a clean stop on a place the service could not take: the flag is written nowhere.
TEST_F(PlantedBeforeTheService, ACleanStopWithoutAStateFolderWritesNothing) {
  const std::string state = own_folder_ + "/state";
  ASSERT_EQ(as_student("mkdir -m 0777 '" + state + "'"), 0);
  auto clean_stop =
      run_held({"--clean-stop"}, {"claim C:\\ProgramData\\Vantoro", "look C:\\ProgramData\\Vantoro",
                                  "write C:\\ProgramData\\Vantoro\\state\\clean_stop.flag"});
  const platform::ProgramRun run = clean_stop.act_at_each(link_there_then_gone(own_folder_));
  EXPECT_TRUE(platform::list_directory(platform::windows_path_of(state))->empty()) << run.errors;
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_THAT(run.errors,
              HasSubstr("[persist] Der Ordner C:\\ProgramData\\Vantoro gehört nicht dem Service"));
  EXPECT_EQ(run.errors.find("gehärtet"), std::string::npos) << run.errors;
}

// Windows keeps one entry per name whatever its letter case; here a second one may stand beside it. The
// student's link "vantoro" is there when a run looks for C:\ProgramData\Vantoro and gone when it makes the
// folder: the folder gets the service's own spelling, never the variant that was there a moment earlier.
TEST_F(PlantedBeforeTheService, AFolderIsMadeUnderItsOwnSpellingNeverUnderAVariantThatWentAgain) {
  const std::string program_data = host(R"(C:\ProgramData)");
  for (const char* command : {"--install", "--clean-stop"}) {
    SCOPED_TRACE(command);
    std::filesystem::remove_all(program_data + "/Vantoro");
    ASSERT_EQ(as_student("ln -sfn '" + own_folder_ + "' vantoro"), 0);
    auto held = run_held({command}, "claim", kProgramDataDir);
    ASSERT_TRUE(held.reached(1));
    ASSERT_EQ(as_student("rm vantoro"), 0);
    const platform::ProgramRun run = held.finish();
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_EQ(owner_of(program_data + "/Vantoro"), (Owner{0, 0755})) << run.errors;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(program_data + "/vantoro")));
    EXPECT_TRUE(own_folder_is_empty());
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(program_data + "/Vantoro/state/clean_stop.flag"));
}

// The same at the first start, and the student then makes a folder of their own at the exact name while the
// service runs and logs: its lines still go to the service's folder, and none to the student's.
TEST_F(PlantedBeforeTheService, AStudentsFolderAtTheServicesNameGetsNoLineOfTheLog) {
  const std::string program_data = host(R"(C:\ProgramData)");
  ASSERT_EQ(as_student("ln -s '" + own_folder_ + "' vantoro"), 0);
  auto student_at_the_make = std::async(std::launch::async, [&] {
    const bool reached = eventually([&] { return std::filesystem::exists(hold_ + "/reached-1"); });
    EXPECT_EQ(as_student("rm vantoro"), 0);
    std::filesystem::create_directories(hold_ + "/go-all");
    return reached;
  });
  auto service = std::make_unique<vantoro::testing::StandaloneService>(
      host(kInstalledService), kServicePipeName, 20s,
      std::map<std::string, std::string>{
          {std::string(kTestSettingsVariable), R"({"timer_cycle_ms":20})"},
          {std::string(platform::kStepHoldVariable), "claim " + std::string(kProgramDataDir)}});
  ASSERT_TRUE(student_at_the_make.get());
  ASSERT_TRUE(service->ready());
  (void)as_student("mkdir -m 0777 Vantoro");
  // A request only the desktop app may make: the service logs that it dropped it.
  (void)service->ask("\"EndSession\"\n");
  ASSERT_TRUE(
      eventually([] { return read_or_empty(kLog).find("anderen Prozess verworfen") != std::string::npos; }));
  service.reset();
  EXPECT_EQ(owner_of(program_data + "/Vantoro"), (Owner{0, 0755}));
  std::ifstream in(program_data + "/Vantoro/service.log");
  const std::string log(std::istreambuf_iterator<char>(in), {});
  EXPECT_THAT(log, HasSubstr("Meldung der UI von einem anderen Prozess verworfen."));
  EXPECT_TRUE(own_folder_is_empty());
}

// The student's link is there at the claim and gone when the install would set it aside: the place is empty
// now, so the folder is claimed once more instead of the install giving up on it.
TEST_F(PlantedBeforeTheService, AStrangerGoneBeforeItsSetAsideIsClaimedOnceMore) {
  ASSERT_EQ(as_student("ln -s '" + own_folder_ + "' Vantoro"), 0);
  auto install = run_held({"--install"}, "remove", R"(C:\ProgramData\Vantoro.corrupt)");
  ASSERT_TRUE(install.reached(1));
  ASSERT_EQ(as_student("rm Vantoro"), 0);
  const platform::ProgramRun run = install.finish();
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(owner_of(host(kProgramDataDir)), (Owner{0, 0755})) << run.errors;
  EXPECT_TRUE(own_folder_is_empty());
}

// The student's link or folder at C:\ProgramData\Vantoro before a clean stop: no mark is written, through the
// link or into the folder, and the command fails and says why (the folder's own line says what stood there).
TEST_F(PlantedBeforeTheService, ACleanStopOnAPlaceTheStudentHoldsFailsAndSaysWhy) {
  const std::string service = platform::windows_path_of(host(kInstalledService));
  for (const std::string& plant :
       {"ln -s '" + own_folder_ + "' Vantoro", std::string("mkdir -m 0777 Vantoro")}) {
    SCOPED_TRACE(plant);
    ASSERT_EQ(std::system(("rm -rf '" + host(kProgramDataDir) + "'").c_str()), 0);
    ASSERT_EQ(as_student(plant), 0);
    auto run = platform::run_program(service, {service, "--clean-stop"});
    ASSERT_TRUE(run.ok()) << run.message();
    EXPECT_EQ(run->exit_code, 1) << run->errors;
    EXPECT_THAT(run->errors, HasSubstr("[persist] Clean-Stop-Marke nicht geschrieben: Der Ordner "
                                       "C:\\ProgramData\\Vantoro gehört nicht dem Service und wird nicht "
                                       "benutzt.\n"));
    EXPECT_TRUE(own_folder_is_empty());
    EXPECT_FALSE(platform::path_exists(R"(C:\ProgramData\Vantoro\state)"));
  }
}

// The service started by an account that is not the folder's owner: the claim says why it refused, the
// set-aside that fails ends the tries, and the start says so in one line.
TEST_F(PlantedBeforeTheService, AStartThatCannotTakeTheFolderSaysWhyOnce) {
  ASSERT_TRUE(platform::create_directories(kProgramDataDir));
  platform::LaunchOptions options;
  options.uid = student_.uid();
  const std::string service = platform::windows_path_of(host(kInstalledService));
  auto run = platform::run_program(service, {service, "--standalone"}, options);
  ASSERT_TRUE(run.ok()) << run.message();
  EXPECT_EQ(run->exit_code, 1);
  // The cause of the failed set-aside is in that line too: under the manager it is the only one anybody sees.
  const std::string why =
      "Service-Fehler: C:\\ProgramData\\Vantoro ist nach 1 Versuch kein Ordner des Service (zuletzt lag dort "
      "ein Ordner eines anderen Kontos (Besitzer 0); Beiseitelegen fehlgeschlagen: Operation not permitted "
      "(os error 1)); dort wird nichts gelesen oder geschrieben.\n";
  EXPECT_THAT(run->errors, HasSubstr(why));
  EXPECT_EQ(run->errors.find("kein Ordner des Service"), run->errors.rfind("kein Ordner des Service"));
  EXPECT_THAT(
      run->errors,
      HasSubstr("[persist] An der Stelle von Vantoro liegt ein Ordner eines anderen Kontos "
                "(Besitzer 0); Beiseitelegen fehlgeschlagen: Operation not permitted (os error 1)\n"));
  EXPECT_EQ(owner_of(host(kProgramDataDir)), (Owner{0, 0755}));
}

}  // namespace
}  // namespace vantoro::service
