#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "desktop/commands/recording_app.h"
#include "desktop/core/pipe_client.h"
#include "desktop/enforcer/enforcer_loop.h"
#include "platform/linux/window_model.h"
#include "testing/fake_clock.h"
#include "testing/temp_root.h"

// Turns of the enforcer against a scripted service, the window model on a fresh root, programs named by
// process id, browsers with scripted profiles, a recording app and a clock the test moves.
namespace vantoro::desktop::enforcer {

namespace response = records::response;

// The service as the enforcer's exchanges meet it.
struct ScriptedService {
  bool down = false;  // every exchange fails as an unreachable pipe
  Result<Reply> state = Reply{response::EnforcementState{}};
  Result<Reply> answer = Reply{response::Success{{"OK"}}};  // to Heartbeat and SetExtGatedBrowsers
  std::vector<std::string> sent;                            // the requests' names
  std::vector<std::vector<std::string>> gate_reports;

  Result<Reply> operator()(const records::IpcCommand& request) {
    sent.emplace_back(records::ipc_command_name(request));
    if (down) return make_error(std::string(kUnreachablePrefix) + "No such file or directory (os error 2)");
    if (const auto* gate = std::get_if<records::command::SetExtGatedBrowsers>(&request)) {
      gate_reports.push_back(gate->exes);
    }
    if (std::holds_alternative<records::command::GetEnforcementState>(request)) return state;
    return answer;
  }
  long count(std::string_view name) const { return std::count(sent.begin(), sent.end(), name); }
};

inline response::EnforcementState enforcing(std::string mode, std::vector<std::string> apps,
                                            bool web = false) {
  response::EnforcementState state;
  state.active = true;
  state.mode = std::move(mode);
  state.app_list = std::move(apps);
  state.web_blocking = web;
  state.timer_remaining = 1500;
  return state;
}

class EnforcerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(platform::write_window_model({})); }

  // The cycle's sleep, then a turn.
  void turn() {
    clock.advance(std::chrono::milliseconds(500));
    enforcer.turn();
  }
  void turns(int count) {
    for (int i = 0; i < count; ++i) turn();
  }
  void serve(const response::EnforcementState& state) { service.state = Reply{state}; }

  // A top-level window of a program called NAME, in the foreground when FOREGROUND.
  void open_window(platform::WindowHandle handle, std::string name, std::string title,
                   bool foreground = true) {
    const platform::ProcessId pid = static_cast<platform::ProcessId>(1000 + handle);
    names[pid] = std::move(name);
    ASSERT_TRUE(platform::change_window_model([&](platform::WindowModel& model) {
      model.windows.push_back({.handle = handle, .pid = pid, .title = std::move(title)});
      if (foreground) model.foreground = handle;
      return Status{};
    }));
  }
  void bring_to_front(platform::WindowHandle handle) {
    ASSERT_TRUE(platform::change_window_model([&](platform::WindowModel& model) {
      model.foreground = handle;
      if (auto* w = model.find(handle)) w->iconic = false;
      return Status{};
    }));
  }
  platform::ModelWindow window(platform::WindowHandle handle) {
    auto model = platform::read_window_model();
    if (!model || !model->find(handle)) return {};
    return *model->find(handle);
  }
  std::uint32_t minimised(platform::WindowHandle handle) { return window(handle).force_minimised; }

  std::vector<std::string> app_calls_with(std::string_view prefix) {
    std::vector<std::string> found;
    for (const auto& call : app.calls()) {
      if (call.starts_with(prefix)) found.push_back(call);
    }
    return found;
  }
  std::vector<std::string> lines_with(std::string_view prefix) {
    std::vector<std::string> found;
    for (const auto& line : console.lines()) {
      if (line.starts_with(prefix)) found.push_back(line);
    }
    return found;
  }

  // A browser found with one profile, with or without the extension.
  void browser(std::string exe, bool extension) {
    profiles[exe] = std::vector<BrowserProfile>{{"Default", "P", extension}};
  }

  testing::TempRoot root;
  testing::FakeClock clock;
  RecordingApp app;
  RecordingConsole console;
  BrowserGate gate{clock};
  std::atomic<bool> active{false};
  std::map<platform::ProcessId, std::string> names;
  std::map<std::string, ProfileList> profiles;
  std::vector<std::string> profile_reads;
  platform::ModelWindowSystem windows;
  ScriptedService service;

  // The program names the test set, by process id.
  ProcessNamer named_programs() {
    return [this](platform::ProcessId pid) -> std::optional<std::string> {
      auto it = names.find(pid);
      if (it == names.end()) return std::nullopt;
      return it->second;
    };
  }
  // An enforcer over DESKTOP with the fixture's service, app, clock, console, gate and browsers.
  Enforcer enforcer_on(Desktop desktop, EnforcerPeriods periods = {}) {
    return Enforcer({
        .exchange = [this](const records::IpcCommand& request) { return service(request); },
        .desktop = desktop,
        .app = app,
        .clock = clock,
        .console = console,
        .gate = gate,
        .profiles = [this](std::string_view exe) -> ProfileList {
          profile_reads.emplace_back(exe);
          auto it = profiles.find(std::string(exe));
          return it == profiles.end() ? std::nullopt : it->second;
        },
        .session_active = active,
        .periods = periods,
    });
  }
  Enforcer enforcer = enforcer_on({windows, named_programs()});
};

}  // namespace vantoro::desktop::enforcer
