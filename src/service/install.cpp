/*
 * Install and uninstall each return an error, and uninstall_traces does nothing.
 */
#include "service/install.h"

namespace vantoro::service {

Status install_service() {
  return make_error("Die Installation des Dienstes ist in diesem Build nicht verfügbar.");
}

void uninstall_traces() {}

Status uninstall_service() {
  return make_error("Das Entfernen des Dienstes ist in diesem Build nicht verfügbar.");
}

}  // namespace vantoro::service
