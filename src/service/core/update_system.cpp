/*
 * Connects the update task to the running service. ServiceUpdateSystem implements UpdateSystem
 * with the system clock, the service log, the stop receiver, one HTTP client made at construction,
 * the shared session state, the ledger and detached program launches. run_update_task builds that
 * system on its own stack and passes it to an UpdateTask together with process_update_deferral()
 * and the update folder, then blocks in task.run(). The system therefore outlives the whole run.
 * update_task is run_update_task with the folder from update_dir().
 */
#include "service/core/update_system.h"

#include <utility>

#include "platform/http.h"
#include "platform/process.h"
#include "service/runtime/desktop_app.h"
#include "service/runtime/processes.h"
#include "service/runtime/service_log.h"
#include "service/runtime/settings.h"
#include "service/update/update.h"

namespace vantoro::service {
namespace {

// The running service's side of the update: its clock, log, stop signal, HTTP client, session state, ledger
// and processes.
class ServiceUpdateSystem final : public UpdateSystem {
 public:
  ServiceUpdateSystem(const UpdateSettings& settings, std::shared_ptr<SharedSessionState> session,
                      std::shared_ptr<Ledger> ledger, StopReceiver stop)
      : session_(std::move(session)), ledger_(std::move(ledger)), stop_(std::move(stop)) {
    // The client takes its whole-request timeout and its body limit from the update settings.
    platform::HttpSettings http;
    http.total_timeout = settings.request_timeout;
    http.max_body_bytes = settings.max_download_bytes;
    client_ = platform::make_http_client(http);
    // If those settings are rejected, a client with default settings is tried. If that also fails,
    // client_ keeps the error and every get() returns it.
    if (!client_.ok()) client_ = platform::make_http_client(platform::HttpSettings{});
  }

  platform::Clock& clock() override { return platform::system_clock(); }
  void log(std::string_view level, std::string_view message) override { write_service_log(level, message); }
  bool wait_or_stop(std::chrono::milliseconds period) override {
    // A stop that was already sent is seen at once, without waiting the period.
    return stop_.value() || stop_.wait_changed_for(period);
  }

  // Sends a bare request that sets only the URL. A transport failure comes back as the error. Any
  // HTTP status, including an error status, comes back as a reply with its status and body for the
  // task to judge.
  Result<UpdateReply> get(const std::string& url) override {
    if (!client_.ok()) return client_.error();
    platform::HttpRequest request;
    request.url = url;
    auto response = (*client_)->send(request);
    if (!response.ok()) return response.error();
    return UpdateReply{response->status, std::move(response->body)};
  }

  // The active flag is read through lock_session_state on each call, so every tick sees the
  // current session.
  bool session_active() override { return lock_session_state(*session_)->active; }
  bool lesson_current() override { return ledger_flag(*ledger_); }

  DesktopApp& desktop_app() override { return system_desktop_app(); }

  Status start_program(const std::string& program, const std::vector<std::string>& args) override {
    // argv repeats the program as its first entry, followed by the caller's arguments.
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    platform::LaunchOptions options;
    // The program is started detached. Only whether it started is reported, never how it exits.
    options.detached = true;
    auto started = platform::start_program(program, argv, options);
    if (!started.ok()) return started.error();
    return {};
  }

 private:
  std::shared_ptr<SharedSessionState> session_;
  std::shared_ptr<Ledger> ledger_;
  StopReceiver stop_;
  // Starts as an error so the member has a value before the constructor assigns the real client.
  Result<std::unique_ptr<platform::HttpClient>> client_ = make_error("");
};

}  // namespace

void update_task(std::shared_ptr<SharedSessionState> session, std::shared_ptr<Ledger> ledger,
                 StopReceiver stop, const UpdateSettings& settings) {
  run_update_task(settings, std::move(session), std::move(ledger), std::move(stop), update_dir());
}

void run_update_task(const UpdateSettings& settings, std::shared_ptr<SharedSessionState> session,
                     std::shared_ptr<Ledger> ledger, StopReceiver stop,
                     std::optional<std::string> update_folder) {
  // The system is declared before the task, so it is destroyed after the task.
  ServiceUpdateSystem system(settings, std::move(session), std::move(ledger), std::move(stop));
  UpdateTask task(settings, system, process_update_deferral(), std::move(update_folder));
  task.run();
}

}  // namespace vantoro::service
