/*
 * Gives a run's settings: built-in defaults, with overrides from the test settings variable
 * applied in test builds only.
 */
#include "service/core/run_settings.h"

#include <cstdlib>
#include <string>

#include "service/core/test_settings.h"

namespace vantoro::service {

Result<RunSettings> run_settings() {
#ifdef VANTORO_TEST_SETTINGS
  // An unset variable falls through to plain defaults; a set one's error is returned as is.
  if (const char* text = std::getenv(std::string(kTestSettingsVariable).c_str()); text != nullptr)
    return apply_test_settings(RunSettings{}, text);
#endif
  return RunSettings{};
}

}  // namespace vantoro::service
