// vantoro.exe where it cannot build its application: the start ends as an internal error, with code 101.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "desktop/shell/run_app.h"
#include "platform/named_mutex.h"
#include "testing/piped_child.h"
#include "testing/programs.h"
#include "testing/temp_root.h"

namespace vantoro::desktop {
namespace {

using ::testing::HasSubstr;

TEST(RunApp, WithoutADisplayTheStartEndsAsAnInternalError) {
  testing::TempRoot root;
  std::filesystem::create_directories(root.path() + "/run");
  ::setenv("XDG_RUNTIME_DIR", (root.path() + "/run").c_str(), 1);
  // Another start of the session holds the mutex, so this one neither launches nor waits for the service.
  const platform::NamedMutex first = platform::create_named_mutex(kSingleInstanceMutex);
  ASSERT_EQ(first.outcome, platform::MutexOutcome::Created);
  testing::install_program(VANTORO_APP_EXE, R"(C:\Program Files\Vantoro\vantoro.exe)");
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"})
    ::unsetenv(variable);

  auto run = testing::run_piped_child(root.drive_c() + "/Program Files/Vantoro/vantoro.exe", "");
  ASSERT_TRUE(run.ok()) << run.message();
  EXPECT_EQ(run->exit_code, 101) << run->errors;
  EXPECT_THAT(run->errors, HasSubstr("[APP] Interner Fehler: Fehler beim Starten von Vantoro UI: "));
}

}  // namespace
}  // namespace vantoro::desktop
