#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/service_control.h"
#include "shared/result.h"

// The service side of the Service Control Manager: the dispatcher that a service process's entry runs, the
// control handler, the status reports and the power-setting registration.
namespace vantoro::platform {

// The service's main function (ServiceMain); ARGS start with the service name.
using ServiceMain = std::function<void(const std::vector<std::string>& args)>;

// The control handler (HandlerEx): control code, event type and event data; returns 0 (NO_ERROR) for a
// control it handled, or an error code such as 120 (ERROR_CALL_NOT_IMPLEMENTED).
using ControlHandler =
    std::function<std::uint32_t(std::uint32_t control, std::uint32_t event_type, const ControlData& data)>;

// StartServiceCtrlDispatcherW for one own-process service: runs MAIN on a thread of its own while this thread
// delivers controls to the registered handler, one at a time; returns once MAIN has returned. Fails with 1063
// when the process was not started by the manager as that service.
Status run_service_dispatcher(std::string_view service_name, const ServiceMain& main);

// What RegisterServiceCtrlHandlerExW returns: the handle that status reports go through.
class ServiceStatusHandle {
 public:
  const std::string& service_name() const { return name_; }

 private:
  friend Result<ServiceStatusHandle> register_service_control_handler(std::string_view, ControlHandler);
  explicit ServiceStatusHandle(std::string name) : name_(std::move(name)) {}
  std::string name_;
};

// Registers HANDLER for the service; fails (1060) outside the dispatcher of that service.
Result<ServiceStatusHandle> register_service_control_handler(std::string_view service_name,
                                                             ControlHandler handler);

// SetServiceStatus. The process id is filled in.
Status set_service_status(const ServiceStatusHandle& handle, const ServiceStatus& status);

// RegisterPowerSettingNotification with the status handle as recipient: changes of the setting GUID arrive as
// PowerEvent / kPowerSettingChange.
Status register_power_setting_notification(const ServiceStatusHandle& handle, std::string_view guid);

}  // namespace vantoro::platform
