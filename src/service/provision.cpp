#include "service/provision.h"

namespace vantoro::service {

// This build does not register the bridge yet: nothing is in place and nothing is written.
bool is_bridge_provisioned() { return false; }

void provision_native_messaging() {}

}  // namespace vantoro::service
