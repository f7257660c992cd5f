#include "service/sync/plan_refresh.h"

namespace vantoro::service {

void refresh_plans_task(std::shared_ptr<Ledger>, StopReceiver stop) { stop.wait_changed(); }

Result<records::StudentSnapshot> fetch_plan(std::string_view) { return make_error("Kein Backend eingebaut"); }

}  // namespace vantoro::service
