#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/service_control.h"
#include "platform/service_host.h"
#include "service/core/run_settings.h"
#include "shared/result.h"

namespace vantoro::service {

// What the service's main function needs of the service manager. Tests hand it a recorder.
class ServiceManagerLink {
 public:
  virtual ~ServiceManagerLink() = default;
  virtual Status register_handler(platform::ControlHandler handler) = 0;
  virtual Status report(const platform::ServiceStatus& status) = 0;
  virtual Status register_display_notifications() = 0;
};

// The link to this machine's service manager, for the service "VantoroService".
class SystemServiceManagerLink final : public ServiceManagerLink {
 public:
  Status register_handler(platform::ControlHandler handler) override;
  Status report(const platform::ServiceStatus& status) override;
  Status register_display_notifications() override;

 private:
  std::optional<platform::ServiceStatusHandle> handle_;
};

// The service main: registers the control handler, reports start-pending, reconciles, reports
// running, serves until Stop or Shutdown and reports stopped. Every error end after the handler
// is registered reports stopped with an error code, so the manager's failure actions apply.
void run_as_service(ServiceManagerLink& manager, const RunSettings& settings);

}  // namespace vantoro::service
