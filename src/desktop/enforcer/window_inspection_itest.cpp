// Real processes: a program started from a folder deeper than 260 characters is named and blocked.
#include "desktop/enforcer/enforcer_fixture.h"
#include "desktop/enforcer/window_inspection.h"
#include "testing/eventually.h"
#include "testing/programs.h"

namespace vantoro::desktop::enforcer {
namespace {

TEST_F(EnforcerTest, ProgramFromADeepFolderIsNamedAndBlocked) {
  std::string folder = R"(C:\Users\student\Downloads)";
  while (folder.size() <= 300) folder += R"(\ein ziemlich langer Ordnername fuer Tests)";
  const std::string program = testing::install_program(VANTORO_PROBE, folder + R"(\notepad.exe)");
  platform::LaunchOptions options;
  options.detached = true;
  auto pid = platform::start_program(program, {program, "sleep"}, options);
  ASSERT_TRUE(pid) << pid.message();
  auto process = platform::Process::open(*pid);
  ASSERT_TRUE(process);
  // Until the program has replaced the starter, the process may still show the starter's image.
  EXPECT_TRUE(testing::eventually([&] { return process_image_name(*pid) == "notepad.exe"; }));

  Enforcer real_names = enforcer_on({windows});
  serve(enforcing("blocklist", {"notepad.exe"}));
  clock.advance(std::chrono::milliseconds(500));
  real_names.turn();
  ASSERT_TRUE(platform::write_window_model(
      {.foreground = 1, .windows = {{.handle = 1, .pid = *pid, .title = "Editor"}}}));
  clock.advance(std::chrono::milliseconds(500));
  real_names.turn();
  EXPECT_THAT(console.lines(), ::testing::Contains("out: [ENFORCER] Minimiere: notepad.exe"));
  EXPECT_EQ(minimised(1), 1u);
  EXPECT_EQ(process_image_name(0), std::nullopt);
  ASSERT_TRUE(process->terminate(1));
  EXPECT_TRUE(process->wait_for_exit(testing::kRealLimit));
}

}  // namespace
}  // namespace vantoro::desktop::enforcer
