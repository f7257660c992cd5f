/*
 * Starts the enforcer once per process on a detached thread. An atomic flag lets only the first
 * call through. The thread builds an Enforcer from the session's window system, a pipe round-trip
 * to the service, the app handle and the browser gate, then runs it.
 */
#include "desktop/enforcer/start_enforcer.h"

#include <atomic>
#include <system_error>
#include <thread>

#include "desktop/core/internal_error.h"
#include "desktop/enforcer/enforcer_loop.h"
#include "desktop/launcher/launcher.h"
#include "platform/window_system.h"

namespace vantoro::desktop::enforcer {

namespace {

std::atomic<bool> enforcer_started{false};

}  // namespace

bool start_enforcer_thread(std::function<void()> body) {
  // exchange sets the flag and returns its old value, so every repeated or concurrent caller sees
  // true and gets false back; the flag is set before any thread is created.
  if (enforcer_started.exchange(true)) return false;
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error&) {
    stop_with_internal_error("failed to spawn thread");
  }
  return true;
}

void start_enforcer(AppHandle& app, const PipeClient& client) {
  // app is captured by reference, so it must outlive the thread; client is captured by value, and
  // the exchange lambda refers to that copy, which lives as long as this body.
  start_enforcer_thread([&app, client] {
    auto windows = platform::open_window_system();
    Enforcer enforcer({
        .exchange =
            [&client](const records::IpcCommand& request) { return pipe_round_trip(client, request); },
        .desktop = {*windows},
        .app = app,
        .clock = client.clock,
        .console = standard_console(),
        .gate = browser_gate(),
        .profiles = [](std::string_view exe) { return browser_discovery().list_browser_profiles(exe); },
        .session_active = launcher::session_active_flag,
    });
    enforcer.run();
  });
}

}  // namespace vantoro::desktop::enforcer
