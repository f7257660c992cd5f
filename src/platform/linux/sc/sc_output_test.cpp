/*
 * Pins the exact sc.exe layout of format_status with and without the process lines, and of the
 * success and failure lines.
 */
#include "platform/linux/sc/sc_output.h"

#include <gtest/gtest.h>

namespace vantoro::platform::sc {
namespace {

TEST(ScOutput, PrintsTheStatusBlockInSc_exeLayout) {
  ServiceStatus running;
  running.current_state = kServiceRunning;
  // The expected text shows this mask counts as stoppable and accepting shutdown but not pausable.
  // Type and exit codes stay at their defaults, which print as 10 WIN32_OWN_PROCESS and 0.
  running.controls_accepted = 0x3C5;
  running.process_id = 4242;
  EXPECT_EQ(format_status("VantoroService", running, true),
            "\n"
            "SERVICE_NAME: VantoroService \n"
            "        TYPE               : 10  WIN32_OWN_PROCESS  \n"
            "        STATE              : 4  RUNNING \n"
            "                                (STOPPABLE, NOT_PAUSABLE, ACCEPTS_SHUTDOWN)\n"
            "        WIN32_EXIT_CODE    : 0  (0x0)\n"
            "        SERVICE_EXIT_CODE  : 0  (0x0)\n"
            "        CHECKPOINT         : 0x0\n"
            "        WAIT_HINT          : 0x0\n"
            "        PID                : 4242\n"
            "        FLAGS              : \n");
  // A start-pending status with an exit code set checks the hex renderings, 1067 as 0x42b and
  // 30000 ms as 0x7530, and that without WITH_PROCESS no PID line appears.
  ServiceStatus pending;
  pending.current_state = kServiceStartPending;
  pending.check_point = 1;
  pending.wait_hint_ms = 30000;
  pending.win32_exit_code = 1067;
  const std::string text = format_status("VantoroService", pending, false);
  EXPECT_NE(text.find("STATE              : 2  START_PENDING \n"
                      "                                (NOT_STOPPABLE, NOT_PAUSABLE, IGNORES_SHUTDOWN)\n"),
            std::string::npos);
  EXPECT_NE(text.find("WIN32_EXIT_CODE    : 1067  (0x42b)\n"), std::string::npos);
  EXPECT_NE(text.find("WAIT_HINT          : 0x7530\n"), std::string::npos);
  EXPECT_EQ(text.find("PID"), std::string::npos);
}

TEST(ScOutput, PrintsSuccessAndFailureLines) {
  EXPECT_EQ(format_success("StartService"), "[SC] StartService SUCCESS\n");
  // The message comes from win_error_message for code 1056 and is framed by blank lines.
  EXPECT_EQ(format_failure("StartService", 1056),
            "[SC] StartService FAILED 1056:\n\nAn instance of the service is already running.\n\n");
}

}  // namespace
}  // namespace vantoro::platform::sc
