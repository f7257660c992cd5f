/*
 * Builds the application context on a thread created with a kContextThreadStack-sized stack and
 * waits for it. The thread writes into an optional on the caller's stack. An exception leaves that
 * optional empty, and the caller turns that into an error message and exit code.
 */
#include "desktop/shell/context_thread.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "desktop/core/internal_error.h"

namespace vantoro::desktop {
namespace {

// Any exception stops here, so the only sign of a failed build is the empty optional.
void* build(void* out) {
  try {
    static_cast<std::optional<AppContext>*>(out)->emplace(build_app_context());
  } catch (...) {
    // Stays empty: reported by the waiting thread.
  }
  return nullptr;
}

}  // namespace

AppContext build_context_on_own_thread() {
  std::optional<AppContext> context;
  pthread_attr_t attributes;
  pthread_t thread;
  const bool made = pthread_attr_init(&attributes) == 0 &&
                    pthread_attr_setstacksize(&attributes, kContextThreadStack) == 0 &&
                    pthread_create(&thread, &attributes, build, &context) == 0;
  pthread_attr_destroy(&attributes);
  if (!made) stop_with_internal_error("unable to create thread with 8MiB stack");
  // The join must come before the optional is read, since the thread writes it.
  pthread_join(thread, nullptr);
  if (!context) {
    std::fputs("[APP] Der generierte Anwendungskontext ist beim Erstellen gescheitert\n", stderr);
    std::exit(kInternalErrorExitCode);
  }
  return *context;
}

}  // namespace vantoro::desktop
