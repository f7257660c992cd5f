/*
 * Polls the service manager for a service's status until it reports the wanted state or time runs
 * out.
 */
#include "testing/service_state.h"

#include <gtest/gtest.h>

namespace vantoro::testing {

platform::ServiceStatus await_service_state(std::string_view name, std::uint32_t state,
                                            std::chrono::milliseconds limit) {
  platform::ServiceStatus status;
  const bool reached = eventually(
      [&] {
        auto current = platform::query_service_status(name);
        if (current) status = *current;
        return current && current->current_state == state;
      },
      limit);
  // STATUS holds the last status read, but a timeout returns a default one instead.
  if (reached) return status;
  ADD_FAILURE() << name << ": state " << state << " not reached";
  return {};
}

}  // namespace vantoro::testing
