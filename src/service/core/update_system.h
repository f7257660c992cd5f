#pragma once

#include <memory>
#include <optional>
#include <string>

#include "service/presence/ledger.h"
#include "service/runtime/stop_signal.h"
#include "service/session/session_state.h"
#include "service/update/update_settings.h"

namespace vantoro::service {

// The service's update task on the installation folder's update folder.
void update_task(std::shared_ptr<SharedSessionState> session, std::shared_ptr<Ledger> ledger,
                 StopReceiver stop, const UpdateSettings& settings = UpdateSettings{});
// The same with other settings and update folder.
void run_update_task(const UpdateSettings& settings, std::shared_ptr<SharedSessionState> session,
                     std::shared_ptr<Ledger> ledger, StopReceiver stop,
                     std::optional<std::string> update_folder);

}  // namespace vantoro::service
