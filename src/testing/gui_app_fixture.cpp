/*
 * Prepares an isolated session for driving the installed app. install makes the runtime and XDG
 * folders inside the temporary root, points this process's environment at them, which the
 * session's children inherit, and installs the builds under Windows paths. start_app launches the
 * app through the session with its output going to files in the root. page runs the page driver's
 * client with a script body; page_ready and page_painted work through it. TearDown ends service
 * processes whose image lies in the app's folder.
 */
#include "testing/gui_app_fixture.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "platform/process.h"
#include "testing/eventually.h"
#include "testing/file_text.h"
#include "testing/programs.h"

namespace vantoro::testing {

using namespace std::chrono_literals;

void GuiAppFixture::install(const GuiAppPrograms& programs) {
  // ASSERT_TRUE returns from install on failure, so nothing is installed without a session.
  ASSERT_TRUE(session_.ready()) << session_.error();
  for (const char* folder : {"/run", "/xdg/data/applications", "/xdg/config", "/xdg/cache"})
    std::filesystem::create_directories(root_.path() + folder);
  ::chmod((root_.path() + "/run").c_str(), 0700);
  ::setenv("XDG_RUNTIME_DIR", (root_.path() + "/run").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root_.path() + "/xdg/data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root_.path() + "/xdg/config").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (root_.path() + "/xdg/cache").c_str(), 1);
  ::setenv("VANTORO_TEST_DRIVER", driver_.c_str(), 1);
  ::unsetenv("APPDATA");
  ::unsetenv("LOCALAPPDATA");
  const std::string folder(kAppFolder);
  if (!programs.sc.empty()) install_program(programs.sc, R"(C:\Windows\System32\sc.exe)");
  if (!programs.service.empty()) install_program(programs.service, folder + "\\vantoro-service.exe");
  if (!programs.bridge.empty()) install_program(programs.bridge, folder + "\\vantoro-bridge.exe");
  // The app is always installed, and its Windows path is kept in app_.
  app_ = install_program(programs.app, folder + "\\vantoro.exe");
  page_program_ = programs.page;
}

void GuiAppFixture::TearDown() {
  for (const auto& process : platform::snapshot_processes()) {
    if (process.exe != "vantoro-service.exe") continue;
    auto opened = platform::Process::open(process.pid);
    // Only services whose image path lies under kAppFolder are ended; a vantoro-service.exe
    // installed in another folder keeps running.
    if (opened && opened->image_path().value_or("").starts_with(std::string(kAppFolder)))
      (void)opened->terminate(1);
  }
}

pid_t GuiAppFixture::start_app(const std::vector<std::string>& arguments) {
  // The host file under the root's drive C that matches kAppFolder + "\\vantoro.exe", as installed
  // by install.
  std::vector<std::string> command{root_.drive_c() + "/Program Files/Vantoro/vantoro.exe"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return session_.start(command, root_.path() + "/app.out", root_.path() + "/app.err");
}

std::string GuiAppFixture::app_output() const { return host_file_text(root_.path() + "/app.out"); }

std::string GuiAppFixture::app_errors() const { return host_file_text(root_.path() + "/app.err"); }

std::string GuiAppFixture::page(const std::string& body) {
  std::string answer = session_.run({page_program_, driver_, body});
  while (!answer.empty() && answer.back() == '\n') answer.pop_back();
  return answer;
}

bool GuiAppFixture::page_ready() {
  const std::string ready = R"({"ok":[")" + std::string(kAppOrigin) + R"(","complete"]})";
  // Polls the driver for up to 60 seconds until the origin is the app's and the document is
  // loaded.
  return eventually([&] { return page("return [location.origin, document.readyState]") == ready; }, 60s);
}

bool GuiAppFixture::page_painted() {
  // The script waits until the body has text and then for ten animation frames; only an answer of
  // {"ok":1} counts as painted.
  return page(
             "while (!document.body.innerText.trim()) await new Promise(r => setTimeout(r, 50));"
             "for (let i = 0; i < 10; ++i) await new Promise(r => requestAnimationFrame(r)); return 1") ==
         R"({"ok":1})";
}

std::string GuiAppFixture::visible_window() {
  std::string id = session_.run({"xdotool", "search", "--onlyvisible", "--name", "^Vantoro$"});
  // Only the first id is kept when several windows match; a failed search gives "".
  return id.substr(0, id.find('\n'));
}

bool GuiAppFixture::on_bus(const std::string& name) {
  return session_
             .run({"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/",
                   "--method", "org.freedesktop.DBus.NameHasOwner", name})
             .find("true") != std::string::npos;
}

}  // namespace vantoro::testing
