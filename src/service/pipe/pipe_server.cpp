#include "service/pipe/pipe_server.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "service/runtime/service_log.h"

namespace vantoro::service {
namespace {

constexpr int kAlwaysLoggedAttempts = 3;
constexpr int kLogEveryNthAttempt = 5;

bool attempt_is_logged(int attempt) {
  return attempt <= kAlwaysLoggedAttempts || attempt % kLogEveryNthAttempt == 0;
}

std::optional<platform::PipeServer> claim_pipe(const PipeServerContext& context) {
  const PipeSettings& pipe = context.connection.pipe;
  for (int attempt = 1;; ++attempt) {
    auto instance = create_pipe_instance(pipe.name);
    if (instance.ok()) {
      if (attempt > 1) log_info("Pipe erstellt nach " + std::to_string(attempt) + " Versuchen.");
      return std::move(*instance);
    }
    if (attempt_is_logged(attempt)) {
      log_error("Pipe-Erstellung fehlgeschlagen (Versuch " + std::to_string(attempt) + "/" +
                std::to_string(pipe.first_instance_attempts) + "): " + instance.message());
    }
    if (attempt >= pipe.first_instance_attempts) {
      log_error("Konnte Pipe nach " + std::to_string(pipe.first_instance_attempts) +
                " Versuchen nicht erstellen. Beende.");
      return std::nullopt;
    }
    context.clock->sleep_for(pipe.attempt_pause);
  }
}

// Bounds the connections served at once, so no local process can make the service hold a
// thread for every connection it opens.
class ConnectionSlots {
 public:
  explicit ConnectionSlots(std::size_t limit) : limit_(limit) {}

  // Waits for a free slot; false once the service stops.
  bool acquire() {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [this] { return stopped_ || active_ < limit_; });
    if (stopped_) return false;
    ++active_;
    return true;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      --active_;
    }
    freed_.notify_one();
  }
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    freed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable freed_;
  const std::size_t limit_;
  std::size_t active_ = 0;
  bool stopped_ = false;
};

}  // namespace

Result<platform::PipeServer> create_pipe_instance(std::string_view pipe_name) {
  return platform::PipeServer::create_first_instance(pipe_name);
}

ServeResult serve_pipe(StopReceiver stop, const PipeServerContext& context) {
  std::optional<platform::PipeServer> listener = claim_pipe(context);
  if (!listener) return {ServeOutcome::NoPipe, std::nullopt};
  log_info("Pipe bereit. Warte auf Verbindungen...");

  // The stop signal interrupts the waiting accept; a stop sent before this point is seen at once.
  platform::PipeServer& server = *listener;
  auto slots = std::make_shared<ConnectionSlots>(context.connection.pipe.max_instances);
  std::thread stop_watch([&server, slots, watcher = stop]() mutable {
    watcher.wait_changed();
    server.interrupt();
    slots->stop();
  });

  while (slots->acquire()) {
    auto accepted = server.accept();
    if (accepted.ok() && !accepted->has_value()) {
      slots->release();
      break;
    }
    if (!accepted.ok()) {
      slots->release();
      log_error("Pipe connect Fehler: " + accepted.message());
      context.clock->sleep_for(context.connection.pipe.connect_failure_pause);
      continue;
    }
    auto connection = std::make_shared<platform::PipeConnection>(std::move(**accepted));
    const bool spawned = context.runtime->spawn([connection, connection_context = context.connection, slots] {
      serve_connection(std::move(*connection), connection_context);
      slots->release();
    });
    if (!spawned) slots->release();
  }
  stop_watch.join();
  log_info("Shutdown-Signal empfangen. Service wird beendet.");
  return {ServeOutcome::StopRequested, std::move(listener)};
}

}  // namespace vantoro::service
