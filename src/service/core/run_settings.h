#pragma once

#include "service/runtime/backend_config.h"
#include "service/runtime/settings.h"
#include "service/sync/heartbeat.h"
#include "service/update/update_settings.h"
#include "shared/result.h"

// What a run of the service program goes by, standalone or under the service manager.
namespace vantoro::service {

struct RunSettings {
  ServiceSettings service;
  UpdateSettings update;
  HeartbeatSettings heartbeat;
  BackendSettings backend{backend_config(), {}};
};

// The built-in settings; in a build made for tests, with the overrides of the test settings variable
// (test_settings.h). An unreadable override is an error.
Result<RunSettings> run_settings();

}  // namespace vantoro::service
