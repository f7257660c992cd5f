// vantoro.exe in a desktop session of its own (Xvfb, openbox, a session bus), with the real front end, the
// service and the bridge beside it on a fresh root. Tests look at the window through the X tools, at the tray
// over D-Bus and at the page through the test driver (vantoro-page), as the front end calls the transport.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "desktop/context/embedded.h"
#include "desktop/core/registry_string.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "shared/nmh/manifest.h"
#include "shared/records/ipc_response.h"
#include "testing/eventually.h"
#include "testing/fake_service_program.h"
#include "testing/file_text.h"
#include "testing/gui_app_fixture.h"
#include "testing/loopback_http.h"

namespace vantoro::desktop {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

class ShellSession : public testing::GuiAppFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(install({.app = VANTORO_APP_EXE,
                                     .service = VANTORO_SERVICE_EXE,
                                     .bridge = VANTORO_BRIDGE_EXE,
                                     .sc = VANTORO_SC,
                                     .page = VANTORO_PAGE}));
    register_url_recorder();
  }

  // A handler for http(s) and mailto links that notes every address it is given.
  void register_url_recorder() {
    const std::string script = root_.path() + "/record-url.sh";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " << opened_file() << "\n";
    ::chmod(script.c_str(), 0755);
    std::ofstream(root_.path() + "/xdg/data/applications/vantoro-recorder.desktop")
        << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << script
        << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\n";
    std::ofstream(root_.path() + "/xdg/config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/http=vantoro-recorder.desktop\n"
           "x-scheme-handler/https=vantoro-recorder.desktop\nx-scheme-handler/"
           "mailto=vantoro-recorder.desktop\n";
  }
  std::string opened_file() const { return root_.path() + "/opened.txt"; }

  // How many processes run the installed vantoro.exe of this root.
  int app_processes() const {
    int count = 0;
    for (const auto& process : platform::snapshot_processes()) {
      if (process.exe != "vantoro.exe") continue;
      auto opened = platform::Process::open(process.pid);
      if (opened && opened->image_path().value_or("") == app_) ++count;
    }
    return count;
  }

  std::string xprop(const std::string& window, const std::string& property) {
    return session_.run({"xprop", "-id", window, property});
  }

  std::string tray_call(const std::string& path, const std::string& method,
                        const std::vector<std::string>& args) {
    std::vector<std::string> command{"gdbus",         "call", "--session", "--dest", "app.vantoro",
                                     "--object-path", path,   "--method",  method};
    command.insert(command.end(), args.begin(), args.end());
    return session_.run(command);
  }
  std::string tray_layout() {
    return tray_call(kMenuPath, "com.canonical.dbusmenu.GetLayout", {"0", "--", "-1", "@as []"});
  }
  // The menu entry's id in the exported layout.
  std::string tray_item_id(const std::string& label) {
    std::smatch found;
    const std::string layout = tray_layout();
    const std::regex entry("\\((\\d+), \\{[^}]*'label': <'" + label + "'>");
    return std::regex_search(layout, found, entry) ? found[1].str() : "";
  }
  // The menu entry's properties in the exported layout ("" when no entry has the label).
  std::string tray_item_properties(const std::string& label) {
    std::smatch found;
    const std::string layout = tray_layout();
    const std::regex entry("\\(\\d+, (\\{[^}]*'label': <'" +
                           std::regex_replace(label, std::regex("[()]"), "\\$&") + "'>[^}]*\\})");
    return std::regex_search(layout, found, entry) ? found[1].str() : "";
  }
  void click_tray_item(const std::string& label) {
    tray_call(kMenuPath, "com.canonical.dbusmenu.Event", {tray_item_id(label), "clicked", "<0>", "0"});
  }

  static constexpr const char* kMenuPath = "/org/ayatana/NotificationItem/vantoro/Menu";
};

TEST_F(ShellSession, ShowsTheFrontEndAndThePageReachesTheApp) {
  const pid_t app = start_app();
  ASSERT_TRUE(page_ready()) << app_errors();
  std::string window;
  ASSERT_TRUE(testing::eventually([&] { return !(window = visible_window()).empty(); })) << app_errors();

  // The launcher started the service before the window came.
  EXPECT_THAT(app_output(), HasSubstr("[LAUNCHER] Standalone-Service gestartet"));
  EXPECT_THAT(session_.run({"xwininfo", "-id", window}), HasSubstr("Width: 960"));
  EXPECT_THAT(session_.run({"xwininfo", "-id", window}), HasSubstr("Height: 760"));
  EXPECT_THAT(xprop(window, "WM_NAME"), HasSubstr("\"Vantoro\""));
  EXPECT_THAT(xprop(window, "WM_NORMAL_HINTS"), HasSubstr("minimum size: 800 by 640"));
  EXPECT_THAT(xprop(window, "_NET_WM_ICON"), HasSubstr("Icon (128 x 128)"));
  const std::string ui_log = root_.drive_c() + "/ProgramData/Vantoro/ui.log";
  EXPECT_TRUE(testing::eventually([&] {
    return testing::host_file_text(ui_log).find("[App:mount] session=") != std::string::npos;
  })) << testing::host_file_text(ui_log);
  // What a person sees once the front end has drawn and the next frames are painted.
  EXPECT_TRUE(page_painted());
  std::filesystem::create_directories(VANTORO_GUI_RESULTS);
  EXPECT_TRUE(session_.screenshot(std::string(VANTORO_GUI_RESULTS) + "/shell_front_end.png"));

  // Commands: a result, a rejection as plain text, an unknown name.
  EXPECT_THAT(page(R"(return await vantoroShell.invoke("get_session_status", {}))"),
              HasSubstr(R"("active":false)"));
  EXPECT_EQ(page(R"(try { await vantoroShell.invoke("Get_Plan", {}) } catch (e) { return [typeof e, e] })"),
            R"({"ok":["string","Command Get_Plan not found"]})");
  EXPECT_EQ(
      page(
          R"(return await vantoroShell.invoke("start_blocklist_mode", {blockedApps: []}).catch(e => typeof e))"),
      R"({"ok":"string"})");
  EXPECT_EQ(page(R"(return await vantoroShell.invoke("get_initial_deep_link", {}))"), R"({"ok":null})");
  EXPECT_THAT(page(R"(return await vantoroShell.invoke("get_session_status", {x: 1n}))"),
              HasSubstr(R"("rejected":"Die Argumente von get_session_status sind kein JSON)"));

  // A secure context with the policy of the embedded page.
  EXPECT_EQ(page("return [isSecureContext, typeof crypto.randomUUID()]"), R"({"ok":[true,"string"]})");
  const std::string policy = page(R"(return (await fetch("/")).headers.get("content-security-policy"))");
  EXPECT_THAT(policy, HasSubstr(std::string(embedded_frontend().script_hashes[0])));
  EXPECT_EQ(page(R"(const s = document.createElement("script"); s.textContent = "window.__inline = 1";
                     document.head.appendChild(s); return window.__inline === undefined)"),
            R"({"ok":true})");

  // Nothing of another origin is ever requested, navigated to or framed.
  testing::LoopbackHttp other(
      [](const std::string&) { return testing::LoopbackHttp::response(200, "<p>x</p>"); });
  page("const i = new Image(); i.src = '" + other.base_url() +
       "/img'; document.body.appendChild(i);"
       "const f = document.createElement('iframe'); f.src = '" +
       other.base_url() +
       "/frame';"
       "document.body.appendChild(f); await fetch('" +
       other.base_url() +
       "/fetch').catch(() => 0);"
       "location.href = '" +
       other.base_url() + "/page'; return 1");
  EXPECT_EQ(page("return [location.origin, typeof vantoroShell]"),
            R"({"ok":["vantoro-app://app","object"]})");
  EXPECT_TRUE(other.requests().empty()) << other.requests().front();

  // The opener: web and mail links to the system's handler, files refused.
  EXPECT_EQ(page(R"(return await vantoroShell.openUrl("https://vantoro.invalid/support"))"),
            R"({"ok":null})");
  EXPECT_EQ(page(R"(return await vantoroShell.openUrl("mailto:hilfe@vantoro.invalid"))"), R"({"ok":null})");
  EXPECT_EQ(page(R"(return await vantoroShell.openUrl("file:///etc/passwd"))"),
            R"({"rejected":"Nicht erlaubte URL: file:///etc/passwd"})");
  EXPECT_TRUE(testing::eventually([&] {
    return testing::host_file_text(opened_file()) ==
           "https://vantoro.invalid/support\nmailto:hilfe@vantoro.invalid\n";
  })) << testing::host_file_text(opened_file());

  // Window calls, as the window manager sees them.
  EXPECT_EQ(page("return await vantoroShell.window.setAlwaysOnTop(true)"), R"({"ok":null})");
  EXPECT_TRUE(testing::eventually(
      [&] { return xprop(window, "_NET_WM_STATE").find("_NET_WM_STATE_ABOVE") != std::string::npos; }));
  session_.run({"xdotool", "windowminimize", window});
  EXPECT_TRUE(testing::eventually(
      [&] { return xprop(window, "_NET_WM_STATE").find("_NET_WM_STATE_HIDDEN") != std::string::npos; }));
  EXPECT_EQ(page("await vantoroShell.window.unminimize(); await vantoroShell.window.show(); return await "
                 "vantoroShell.window.setFocus()"),
            R"({"ok":null})");
  EXPECT_TRUE(testing::eventually([&] {
    return xprop(window, "_NET_WM_STATE").find("_NET_WM_STATE_HIDDEN") == std::string::npos &&
           session_.run({"xprop", "-root", "_NET_ACTIVE_WINDOW"})
                   .find(session_.run({"printf", "0x%x", window})) != std::string::npos;
  })) << xprop(window, "_NET_WM_STATE");

  // Events: every listener gets each payload, none after its release.
  EXPECT_EQ(page("window.__a = []; window.__b = [];"
                 "window.__releaseA = await vantoroShell.listen('oauth-callback', p => __a.push(p));"
                 "await vantoroShell.listen('oauth-callback', p => __b.push(p)); return typeof __releaseA"),
            R"({"ok":"function"})");
  const pid_t second = start_app({"vantoro://callback?code=1&x=%22"});
  EXPECT_EQ(session_.wait_for_exit(second, 30s), 0);
  EXPECT_EQ(app_processes(), 1);
  EXPECT_TRUE(testing::eventually([&] {
    return page("return [__a, __b]") ==
           R"({"ok":[["vantoro://callback?code=1&x=%22"],["vantoro://callback?code=1&x=%22"]]})";
  })) << page("return [__a, __b]");
  page("__releaseA(); return 1");
  const pid_t third = start_app({"vantoro://again"});
  EXPECT_EQ(session_.wait_for_exit(third, 30s), 0);
  EXPECT_TRUE(
      testing::eventually([&] { return page("return [__a.length, __b.length]") == R"({"ok":[1,2]})"; }));

  // Local storage outlives the process.
  EXPECT_EQ(page("localStorage.setItem('vantoro-gui-test', 'kept'); return 1"), R"({"ok":1})");
  click_tray_item("Beenden");
  EXPECT_EQ(session_.wait_for_exit(app, 30s), 0) << app_errors();
  // No Run value and no session: the service is stopped (here not installed, so sc says so).
  EXPECT_THAT(app_errors(), HasSubstr("[AUTOSTART] Dienst beim Beenden nicht gestoppt: "));
  const pid_t again = start_app({"--autostart"});
  // Once slow under heavy load: what the app said and where its page stood then.
  ASSERT_TRUE(page_ready()) << app_errors() << app_output()
                            << page("return [location.href, document.readyState]");
  EXPECT_EQ(page("return localStorage.getItem('vantoro-gui-test')"), R"({"ok":"kept"})");
  session_.end(again);
}

TEST_F(ShellSession, StartsInTheTrayWithAutostartAndEndsFromIt) {
  // Autostart on: the service keeps running when the app ends.
  ASSERT_TRUE(
      platform::system_registry().set_value(kRunKey, kRunValueName, platform::RegValue::sz("x")).ok());
  const pid_t app = start_app({"--autostart"});
  ASSERT_TRUE(page_ready()) << app_errors();
  EXPECT_EQ(visible_window(), "");
  EXPECT_TRUE(testing::eventually([&] { return tray_item_id("Beenden") != ""; }, 60s)) << tray_layout();
  EXPECT_THAT(tray_layout(), HasSubstr("'label': <'Öffnen'>"));

  click_tray_item("Öffnen");
  std::string window;
  EXPECT_TRUE(testing::eventually([&] { return !(window = visible_window()).empty(); }));
  session_.run({"wmctrl", "-c", "Vantoro"});
  EXPECT_TRUE(testing::eventually([&] { return visible_window().empty(); }));
  tray_call("/org/ayatana/NotificationItem/vantoro", "org.kde.StatusNotifierItem.SecondaryActivate",
            {"0", "0"});
  EXPECT_TRUE(testing::eventually([&] { return !visible_window().empty(); }));

  // A notification through the transport reaches the session's notification service.
  const std::string log = root_.path() + "/notifications.log";
  const pid_t daemon = session_.start(
      {"/usr/bin/python3", "-m", "dbusmock", "--session", "--template", "notification_daemon", "-l", log});
  EXPECT_TRUE(testing::eventually([&] { return on_bus("org.freedesktop.Notifications"); }, 60s));
  EXPECT_EQ(page("return [await vantoroShell.notification.isPermissionGranted(), await "
                 "vantoroShell.notification.requestPermission()]"),
            R"({"ok":[true,"granted"]})");
  EXPECT_EQ(
      page(R"(return await vantoroShell.notification.show({title: "Lektion", body: "Gleich geht es los"}))"),
      R"({"ok":null})");
  EXPECT_TRUE(testing::eventually([&] {
    return testing::host_file_text(log).find("Gleich geht es los") != std::string::npos;
  })) << testing::host_file_text(log);
  session_.end(daemon);

  click_tray_item("Beenden");
  EXPECT_EQ(session_.wait_for_exit(app, 30s), 0) << app_errors();
  EXPECT_THAT(app_errors(), Not(HasSubstr("[AUTOSTART]")));
}

TEST_F(ShellSession, DuringALessonTheQuitItemIsRelabelledAndDisabled) {
  // A service that reports a running lesson to every poll.
  records::response::EnforcementState state;
  state.active = true;
  state.mode = "blocklist";
  records::LessonState lesson;
  lesson.student = "Mia Muster";
  lesson.lesson.session_id = "lektion-1";
  lesson.ends_at = "2026-12-14T10:45:00Z";
  lesson.profile = json::Value(json::Object{{"id", json::Value(1)}});
  state.lesson = lesson;
  testing::FakeServiceProgram::Options options;
  options.program_host_exe = VANTORO_FAKE_SERVICE;
  options.install_as = std::string(kAppFolder) + "\\vantoro-service.exe";
  options.reply = R"({"Success":"OK"})";
  options.replies_by_variant = {{"GetEnforcementState", json::to_string(records::IpcResponse(state))}};
  testing::FakeServiceProgram service(options);
  ASSERT_TRUE(service.ready());

  const pid_t app = start_app({"--autostart"});
  ASSERT_TRUE(page_ready()) << app_errors();
  EXPECT_TRUE(
      testing::eventually([&] { return tray_item_properties("Beenden (nach der Lektion)") != ""; }, 60s))
      << tray_layout();
  EXPECT_THAT(tray_item_properties("Beenden (nach der Lektion)"), HasSubstr("'enabled': <false>"));
  EXPECT_EQ(tray_item_id("Beenden"), "");
  session_.end(app);
}

// What the page writes to the UI log when it heals the protection on its own.
constexpr std::string_view kPageHeals = "[protection] healing...";

TEST_F(ShellSession, HealingRegistersTheBridgeAgainAndThePageReadsTheProtectionRecord) {
  platform::Registry& registry = platform::system_registry();
  ASSERT_TRUE(
      registry
          .set_value(R"(HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\chrome.exe)",
                     "", platform::RegValue::sz(R"(C:\Browsers\chrome.exe)"))
          .ok());
  start_app();
  ASSERT_TRUE(page_ready()) << app_errors();
  // The driver's answer does not keep an object's key order, so the page answers with arrays.
  const auto service_and_bridge = [&](std::string_view command) {
    return page("const r = await vantoroShell.invoke(\"" + std::string(command) +
                "\", {}); return [r.service, r.bridge]");
  };
  // The service registered the bridge beside it when it started.
  EXPECT_TRUE(testing::eventually([&] {
    return service_and_bridge("get_protection_health") == R"({"ok":[true,true]})";
  })) << service_and_bridge("get_protection_health");

  // The page checks the protection once it has mounted and every 7 s after, and heals a missing bridge
  // itself, saying so in the UI log: a heal of its own between the keys' removal and the check below
  // registers them again. So the page has mounted (its first check is under way) before they go, and where a
  // heal of the page's came between, and only then, they go once more.
  const std::string ui_log = root_.drive_c() + "/ProgramData/Vantoro/ui.log";
  const auto page_heals = [&] {
    const std::string log = testing::host_file_text(ui_log);
    std::size_t heals = 0;
    for (std::size_t at = log.find(kPageHeals); at != std::string::npos; at = log.find(kPageHeals, at + 1))
      ++heals;
    return heals;
  };
  ASSERT_TRUE(testing::eventually([&] {
    return testing::host_file_text(ui_log).find("[App:mount]") != std::string::npos;
  })) << testing::host_file_text(ui_log);
  std::string missing;
  for (int attempt = 0; attempt < 5 && missing != R"({"ok":[true,false]})"; ++attempt) {
    const std::size_t heals_before = page_heals();
    for (std::string_view key : nmh::kChromiumHostKeys)
      ASSERT_TRUE(registry.delete_tree("HKEY_LOCAL_MACHINE\\" + std::string(key)).ok());
    ASSERT_TRUE(registry.delete_tree("HKEY_LOCAL_MACHINE\\" + std::string(nmh::kFirefoxHostKey)).ok());
    missing = service_and_bridge("get_protection_health");
    if (missing == R"({"ok":[true,false]})") break;
    EXPECT_EQ(missing, R"({"ok":[true,true]})");
    EXPECT_TRUE(testing::eventually([&] { return page_heals() > heals_before; }))
        << "registered again, though the page did not heal: " << testing::host_file_text(ui_log);
  }
  EXPECT_EQ(missing, R"({"ok":[true,false]})");

  EXPECT_EQ(service_and_bridge("heal_protection"), R"({"ok":[true,true]})");
  for (std::string_view key : nmh::kChromiumHostKeys)
    EXPECT_TRUE(read_registry_string(registry, "HKEY_LOCAL_MACHINE\\" + std::string(key), "").ok()) << key;

  // The record reaches the page with its keys in their order.
  EXPECT_EQ(
      page(R"(const r = await vantoroShell.invoke("get_protection_health", {});
                    return [Object.keys(r), r.browsers.map(b => Object.keys(b)), r.browsers[0].exe])"),
      R"({"ok":[["service","bridge","extension","browsers"],)"
      R"([["exe","name","status","missingProfiles","profileCount","gated","releasedUntil"]],"chrome.exe"]})");

  EXPECT_TRUE(page_painted());
  std::filesystem::create_directories(VANTORO_GUI_RESULTS);
  EXPECT_TRUE(session_.screenshot(std::string(VANTORO_GUI_RESULTS) + "/protection_healed.png"));
}

}  // namespace
}  // namespace vantoro::desktop
