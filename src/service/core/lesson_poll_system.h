#pragma once

#include <memory>

#include "platform/clock.h"
#include "service/lessons/lesson_poll.h"
#include "service/presence/ledger.h"
#include "service/runtime/backend_config.h"
#include "service/runtime/stop_signal.h"
#include "service/session/session_state.h"

namespace vantoro::service {

// The poll's view of the service: the ledger, the backend and the stop signal; its waits run on CLOCK.
std::unique_ptr<LessonPollSystem> service_lesson_poll(std::shared_ptr<Ledger> ledger,
                                                      const BackendSettings& backend, StopReceiver stop,
                                                      platform::Clock& clock);

// The service's lesson status poll over the ledger and the backend; returns after the stop signal. Its waits
// run on CLOCK.
void poll_lesson_status(std::shared_ptr<SharedSessionState> session, std::shared_ptr<Ledger> ledger,
                        const BackendSettings& backend, StopReceiver stop,
                        platform::Clock& clock = platform::system_clock(),
                        const LessonPollSettings& settings = {});

}  // namespace vantoro::service
