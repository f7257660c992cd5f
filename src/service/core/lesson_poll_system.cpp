/*
 * Adapts the service's shared ledger, backend settings and stop receiver to the LessonPollSystem
 * interface that the lesson poll drives. Each override forwards to one ledger or backend helper,
 * so the poll itself never touches the ledger or the network directly. poll_lesson_status builds
 * one such adapter and hands it, with the session, to run_lesson_poll, which the header says
 * returns after the stop signal.
 */
#include "service/core/lesson_poll_system.h"

#include <utility>

#include "service/sync/backend_client.h"

namespace vantoro::service {
namespace {

class ServiceLessonPoll final : public LessonPollSystem {
 public:
  ServiceLessonPoll(std::shared_ptr<Ledger> ledger, const BackendSettings& backend, StopReceiver stop,
                    platform::Clock& clock)
      : ledger_(std::move(ledger)), backend_(backend), stop_(std::move(stop)), clock_(clock) {}

  // The wait can end early because it also listens on the ledger's lesson_poll_wake; its timing
  // runs on clock_, while clock_now below reads the ledger's own clock instead.
  TaskWaitEnd wait(std::chrono::milliseconds period) override {
    return wait_for_task(clock_, stop_, ledger_->lesson_poll_wake, period);
  }
  time::Instant clock_now() override { return service::clock_now(*ledger_->clock); }
  std::optional<CurrentLessonSummary> current_lesson() override { return ledger_current_summary(*ledger_); }
  std::optional<std::string> device_token_for(std::string_view student) override {
    return service::device_token_for(*ledger_, student);
  }
  Result<LessonReply> ask_backend(std::string_view device_token, const records::Lesson& lesson) override {
    // A scheduled lesson is asked for by its schedule occurrence; any other alternative is treated
    // as an ad-hoc lesson and asked for by session id, and std::get throws bad_variant_access if
    // the variant holds something else.
    if (const auto* planned = std::get_if<records::ScheduledLesson>(&lesson)) {
      return fetch_device_lesson(backend_, device_token, *planned, *ledger_->clock);
    }
    return fetch_session_lesson(backend_, device_token, std::get<records::AdhocLesson>(lesson).session_id,
                                *ledger_->clock);
  }
  bool confirm_lesson(std::string_view student, const records::Lesson& lesson,
                      time::Instant ends_at) override {
    return ledger_confirm_lesson(*ledger_, student, lesson, ends_at);
  }
  bool end_by_teacher(std::string_view student, const records::Lesson& lesson) override {
    return ledger_end_by_teacher(*ledger_, student, lesson);
  }

 private:
  // Shared with the rest of the service, so confirmations and teacher ends made here are seen by
  // every other task.
  std::shared_ptr<Ledger> ledger_;
  BackendSettings backend_;
  StopReceiver stop_;
  // Held by reference: the clock passed in must outlive this object.
  platform::Clock& clock_;
};

}  // namespace

std::unique_ptr<LessonPollSystem> service_lesson_poll(std::shared_ptr<Ledger> ledger,
                                                      const BackendSettings& backend, StopReceiver stop,
                                                      platform::Clock& clock) {
  return std::make_unique<ServiceLessonPoll>(std::move(ledger), backend, std::move(stop), clock);
}

void poll_lesson_status(std::shared_ptr<SharedSessionState> session, std::shared_ptr<Ledger> ledger,
                        const BackendSettings& backend, StopReceiver stop, platform::Clock& clock,
                        const LessonPollSettings& settings) {
  // The adapter is a temporary that lives exactly as long as run_lesson_poll runs.
  run_lesson_poll(*service_lesson_poll(std::move(ledger), backend, std::move(stop), clock), *session,
                  settings);
}

}  // namespace vantoro::service
