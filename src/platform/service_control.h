#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/result.h"

// The Service Control Manager, seen from programs that install, configure, query and control services.
// Services are registered under HKLM\SYSTEM\CurrentControlSet\Services\<name> as Windows keeps them (Type,
// Start, ErrorControl, ImagePath, DisplayName, DependOnService, ObjectName, Description, FailureActions,
// FailureActionsOnNonCrashFailures, Security\Security). Failures carry the Windows code: "<message> (os error
// N)" (platform/win_error.h).
//
// On this machine there is no resident manager: starting a service starts a small supervisor (sc.exe run
// detached) that runs the service program, records how it ended and applies the failure actions. The running
// service keeps its status in <root>/scm/<name>.status and takes controls on <root>/scm/<name>.ctl
// (platform/service_host.h).
namespace vantoro::platform {

// Service types, start types and error control.
inline constexpr std::uint32_t kServiceWin32OwnProcess = 0x10;
inline constexpr std::uint32_t kServiceAutoStart = 2;
inline constexpr std::uint32_t kServiceDemandStart = 3;
inline constexpr std::uint32_t kServiceDisabled = 4;
inline constexpr std::uint32_t kServiceErrorNormal = 1;

// Service states.
inline constexpr std::uint32_t kServiceStopped = 1;
inline constexpr std::uint32_t kServiceStartPending = 2;
inline constexpr std::uint32_t kServiceStopPending = 3;
inline constexpr std::uint32_t kServiceRunning = 4;

// Controls.
inline constexpr std::uint32_t kControlStop = 0x1;
inline constexpr std::uint32_t kControlPause = 0x2;
inline constexpr std::uint32_t kControlContinue = 0x3;
inline constexpr std::uint32_t kControlInterrogate = 0x4;
inline constexpr std::uint32_t kControlShutdown = 0x5;
inline constexpr std::uint32_t kControlParamChange = 0x6;
inline constexpr std::uint32_t kControlDeviceEvent = 0xB;
inline constexpr std::uint32_t kControlHardwareProfileChange = 0xC;
inline constexpr std::uint32_t kControlPowerEvent = 0xD;
inline constexpr std::uint32_t kControlSessionChange = 0xE;
inline constexpr std::uint32_t kControlPreshutdown = 0xF;
inline constexpr std::uint32_t kControlTimeChange = 0x10;
inline constexpr std::uint32_t kControlTriggerEvent = 0x20;

// Controls a service accepts (SERVICE_ACCEPT_*).
inline constexpr std::uint32_t kAcceptStop = 0x1;
inline constexpr std::uint32_t kAcceptPauseContinue = 0x2;
inline constexpr std::uint32_t kAcceptShutdown = 0x4;
inline constexpr std::uint32_t kAcceptParamChange = 0x8;
inline constexpr std::uint32_t kAcceptNetBindChange = 0x10;
inline constexpr std::uint32_t kAcceptHardwareProfileChange = 0x20;
inline constexpr std::uint32_t kAcceptPowerEvent = 0x40;
inline constexpr std::uint32_t kAcceptSessionChange = 0x80;
inline constexpr std::uint32_t kAcceptPreshutdown = 0x100;
inline constexpr std::uint32_t kAcceptTimeChange = 0x200;
inline constexpr std::uint32_t kAcceptTriggerEvent = 0x400;

// The power event that carries a power setting's change (PBT_POWERSETTINGCHANGE) and the console display
// setting.
inline constexpr std::uint32_t kPowerSettingChange = 0x8013;
inline constexpr std::string_view kConsoleDisplayStateGuid = "6FE69556-704A-47A0-8F24-C28D936FDA47";

// The flag that accepts CONTROL, or 0 for controls no flag admits (Interrogate and user-defined ones are
// always delivered).
std::uint32_t accept_flag_for(std::uint32_t control);

struct ServiceConfig {
  std::uint32_t service_type = kServiceWin32OwnProcess;
  std::uint32_t start_type = kServiceDemandStart;
  std::uint32_t error_control = kServiceErrorNormal;
  std::string
      binary_path;  // the command line: the program's Windows path, quoted when it holds blanks, then args
  std::string load_order_group;
  std::vector<std::string> dependencies;
  std::string account = "LocalSystem";
  std::string display_name;
};

// ChangeServiceConfigW: only the members given change.
struct ServiceConfigChange {
  std::optional<std::uint32_t> service_type;
  std::optional<std::uint32_t> start_type;
  std::optional<std::uint32_t> error_control;
  std::optional<std::string> binary_path;
  std::optional<std::string> load_order_group;
  std::optional<std::vector<std::string>> dependencies;
  std::optional<std::string> account;
  std::optional<std::string> display_name;
};

inline constexpr std::uint32_t kActionNone = 0;
inline constexpr std::uint32_t kActionRestart = 1;
inline constexpr std::uint32_t kActionReboot = 2;
inline constexpr std::uint32_t kActionRunCommand = 3;

struct FailureAction {
  std::uint32_t type = kActionNone;
  std::uint32_t delay_ms = 0;
  bool operator==(const FailureAction&) const = default;
};

struct FailureActions {
  std::uint32_t reset_period_s = 0;
  std::string reboot_message;
  std::string command;
  std::vector<FailureAction> actions;
  bool operator==(const FailureActions&) const = default;
};

struct ServiceStatus {
  std::uint32_t service_type = kServiceWin32OwnProcess;
  std::uint32_t current_state = kServiceStopped;
  std::uint32_t controls_accepted = 0;
  std::uint32_t win32_exit_code = 0;
  std::uint32_t service_specific_exit_code = 0;
  std::uint32_t check_point = 0;
  std::uint32_t wait_hint_ms = 0;
  std::uint32_t process_id = 0;  // SERVICE_STATUS_PROCESS; 0 while no process runs
  bool operator==(const ServiceStatus&) const = default;
};

Status create_service(std::string_view name, const ServiceConfig& config);
Result<ServiceConfig> query_service_config(std::string_view name);
Status change_service_config(std::string_view name, const ServiceConfigChange& change);
Status set_service_description(std::string_view name, std::string_view description);
Result<std::string> query_service_description(std::string_view name);
Status set_service_failure_actions(std::string_view name, const FailureActions& actions);
Result<FailureActions> query_service_failure_actions(std::string_view name);
Status set_service_failure_actions_flag(std::string_view name, bool on_non_crash_failures);
Result<bool> query_service_failure_actions_flag(std::string_view name);
// The security descriptor in SDDL form.
Status set_service_security(std::string_view name, std::string_view sddl);
Result<std::string> query_service_security(std::string_view name);
// Removes the service; a running one is marked for deletion and removed once it has stopped.
Status delete_service(std::string_view name);

// The service's current status (QueryServiceStatusEx). A service whose process has gone without reporting
// that it stopped is Stopped with "The process terminated unexpectedly" (1067).
Result<ServiceStatus> query_service_status(std::string_view name);

// Event data that comes with some controls.
struct ControlData {
  std::uint32_t session_id = 0;           // SessionChange: the WTSSESSION_NOTIFICATION's session
  std::string power_setting_guid;         // PowerEvent / PBT_POWERSETTINGCHANGE: the setting ...
  std::uint32_t power_setting_value = 0;  // ... and its new value
};

// Hands CONTROL with its event type and data to the running service (ControlServiceExW); returns the status
// after it. A control the service does not accept fails with 1052, one it answers with an error fails with
// that code.
Result<ServiceStatus> control_service(std::string_view name, std::uint32_t control,
                                      std::uint32_t event_type = 0, const ControlData& data = {});

}  // namespace vantoro::platform
