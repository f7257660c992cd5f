#pragma once

namespace vantoro::service {

// True when the browsers' native-messaging registration of the bridge is in place.
bool is_bridge_provisioned();
// Writes the manifests and the host keys; its outcome shows only in the service log.
void provision_native_messaging();

}  // namespace vantoro::service
