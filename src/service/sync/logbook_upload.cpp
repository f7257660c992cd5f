#include "service/sync/logbook_upload.h"

#include "service/runtime/service_log.h"

namespace vantoro::service {

void upload_logbook(std::shared_ptr<Ledger>, const BackendSettings& backend, StopReceiver) {
  if (!backend.config) {
    log_error("[logbook] Kein Backend eingebaut, Upload aus.");
    return;
  }
}

// No logbook entries are kept in this build, so a round has nothing to send.
void upload_logbook_once(Ledger&, const BackendConfig&) {}

}  // namespace vantoro::service
