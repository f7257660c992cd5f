// Autostart, the UI log, the installed apps, their icons and the initial callback, as the page calls them.
#include "desktop/commands/local_commands.h"

#include <gtest/gtest.h>

#include "desktop/commands/command_fixture.h"
#include "desktop/core/registry_string.h"
#include "desktop/core/ui_log.h"
#include "platform/files.h"

namespace vantoro::desktop::commands {
namespace {

// A service that answers every request with REPLY and notes the request lines.
class AnsweringPipe final : public PipeOpener {
 public:
  // An empty REPLY makes open fail with the not-found error, standing for a service with no pipe;
  // any other text is what every read_line returns.
  std::string reply = "{\"Success\":\"Autostart gesetzt\"}\n";
  // Each write_all appends the bytes it got, so this holds whole request lines in call order.
  std::vector<std::string> requests;

  // Every open hands out a new Connection, and all of them share this pipe's reply and request
  // log.
  Result<std::unique_ptr<PipeConnection>> open() override {
    if (reply.empty()) return make_error("No such file or directory (os error 2)");
    return std::unique_ptr<PipeConnection>(std::make_unique<Connection>(*this));
  }

 private:
  class Connection final : public PipeConnection {
   public:
    explicit Connection(AnsweringPipe& pipe) : pipe_(pipe) {}
    Status write_all(std::string_view bytes) override {
      pipe_.requests.emplace_back(bytes);
      return {};
    }
    // The same reply however often it is read; the connection keeps no position.
    Result<std::string> read_line() override { return pipe_.reply; }

   private:
    AnsweringPipe& pipe_;
  };
};

using LocalCommandsTest = CommandFixtureWith<AnsweringPipe>;

// Only the value's presence counts: an empty string value already reads as true.
TEST_F(LocalCommandsTest, AutostartIsReadFromTheRunValue) {
  EXPECT_EQ(call("get_autostart_enabled"), UiReply::resolve("false"));
  ASSERT_TRUE(services.registry->set_value(kRunKey, "Vantoro", platform::RegValue::sz("")).ok());
  EXPECT_EQ(call("get_autostart_enabled"), UiReply::resolve("true"));
  EXPECT_TRUE(console.lines().empty());
}

// pipe_opens returning true lets the launcher's wait succeed at once; probes counts one wait per
// set call.
TEST_F(LocalCommandsTest, SetAutostartWaitsForTheServiceThenAsksIt) {
  services.launcher_system.pipe_opens = [](int) { return true; };
  EXPECT_EQ(call("set_autostart_enabled", R"({"enabled":true})"), UiReply::resolve("null"));
  EXPECT_EQ(call("set_autostart_enabled", R"({"enabled":false})"), UiReply::resolve("null"));
  EXPECT_EQ(pipe.requests, (std::vector<std::string>{"{\"SetAutostart\":{\"enabled\":true}}\n",
                                                     "{\"SetAutostart\":{\"enabled\":false}}\n"}));
  EXPECT_EQ(services.launcher_system.probes, 2);

  // An Error reply is rejected with the unreachable prefix in front of the service's own text.
  pipe.reply = "{\"Error\":\"Autostart konnte nicht gesetzt werden: Zugriff verweigert\"}\n";
  EXPECT_EQ(
      call("set_autostart_enabled", R"({"enabled":true})"),
      UiReply::reject("Der Hintergrunddienst ist nicht erreichbar: Autostart konnte nicht gesetzt werden: "
                      "Zugriff verweigert"));
  // A reply of a kind the command does not expect is rejected too, with a fixed text after the
  // prefix.
  pipe.reply = "{\"Pong\":null}\n";
  EXPECT_EQ(call("set_autostart_enabled", R"({"enabled":true})"),
            UiReply::reject("Der Hintergrunddienst ist nicht erreichbar: Unerwartete Antwort vom Service"));
  // With the reply emptied open fails, and the pipe client's message with the os error follows the
  // prefix.
  pipe.reply = "";
  EXPECT_EQ(
      call("set_autostart_enabled", R"({"enabled":true})"),
      UiReply::reject("Der Hintergrunddienst ist nicht erreichbar: Background-Service nicht erreichbar. "
                      "Läuft vantoro-service.exe? Fehler: No such file or directory (os error 2)"));
}

// Each call has a key missing or of the wrong type; only the "invalid args `" prefix is checked,
// except for the one full text below.
TEST_F(LocalCommandsTest, IllTypedArgumentsAreRefusedBeforeAnyWaitOrWrite) {
  const std::pair<std::string_view, std::string_view> calls[] = {
      {"set_autostart_enabled", R"({"enabled":1})"},
      {"set_autostart_enabled", R"({"enabled":"true"})"},
      {"set_autostart_enabled", "{}"},
      {"write_ui_log", R"({"message":5})"},
      {"write_ui_log", "{}"},
      {"get_app_icons", R"({"sources":"C:\\a.exe"})"},
      {"get_app_icons", R"({"sources":[1]})"},
  };
  for (const auto& [name, arguments] : calls) {
    const UiReply reply = call(name, arguments);
    EXPECT_FALSE(reply.resolved) << name << arguments;
    EXPECT_TRUE(reply.value.starts_with("invalid args `")) << reply.value;
  }
  // The full text names the key, the command, the type found and the type expected.
  EXPECT_EQ(
      call("set_autostart_enabled", R"({"enabled":1})"),
      UiReply::reject("invalid args `enabled` for command `set_autostart_enabled`: invalid type: integer "
                      "`1`, expected a boolean"));
  // Nothing past the parsing ran: no launcher wait or call, no pipe request and no log file.
  EXPECT_EQ(services.launcher_system.probes, 0);
  EXPECT_TRUE(services.launcher_system.calls().empty());
  EXPECT_TRUE(pipe.requests.empty());
  EXPECT_FALSE(platform::path_exists(kUiLogPath));
}

TEST_F(LocalCommandsTest, WriteUiLogAppendsOneEntry) {
  EXPECT_EQ(call("write_ui_log", R"({"message":"[Shell] bereit\nzweite Zeile"})"), UiReply::resolve("null"));
  // The entry is the clock's seconds with three decimals in brackets, then the message with its
  // inner newline kept, then one newline.
  EXPECT_EQ(platform::read_file(kUiLogPath).value_or(""), "[1788220800.000] [Shell] bereit\nzweite Zeile\n");

  ASSERT_TRUE(platform::remove_file(kUiLogPath).ok());
  ASSERT_TRUE(platform::create_directories(kUiLogPath).ok());  // a folder where the file belongs
  const UiReply refused = call("write_ui_log", R"({"message":"x"})");
  // The open error becomes the rejection text.
  EXPECT_EQ(refused, UiReply::reject("Log open failed: Is a directory (os error 21)"));
}

TEST_F(LocalCommandsTest, InstalledAppsComeFromTheScanInThisProcess) {
  std::vector<std::string> reported;
  // Catches what would go to the crash reporter.
  services.local.report_error = [&](std::string_view message) { reported.emplace_back(message); };
  services.local.scan_apps = [] {
    apps::AppScanReport report;
    report.apps = {{"notes.exe", "Notes", std::string(R"(C:\Apps\notes.exe)")},
                   {"tool.exe", "Tool", std::nullopt}};
    report.offered = 3;
    return report;
  };
  EXPECT_EQ(call("get_installed_apps"),
            UiReply::resolve(R"([{"exe":"notes.exe","name":"Notes","icon_source":"C:\\Apps\\notes.exe"},)"
                             R"({"exe":"tool.exe","name":"Tool"}])"));
  EXPECT_TRUE(reported.empty());

  // An empty scan still resolves to an empty list, but reports the empty-scan message once.
  services.local.scan_apps = [] { return apps::AppScanReport{}; };
  EXPECT_EQ(call("get_installed_apps"), UiReply::resolve("[]"));
  EXPECT_EQ(reported, std::vector<std::string>{"App-Scan hat keine einzige App gefunden"});
  // Each call writes one progress line to standard output, so two calls give two equal lines.
  EXPECT_EQ(console.lines(),
            std::vector<std::string>(2, "out: [UI] Scanne installierte Apps im Benutzerkontext..."));
}

TEST_F(LocalCommandsTest, AppIconsHoldOnlySourcesWithAnIcon) {
  // An empty list of sources resolves to an empty object.
  EXPECT_EQ(call("get_app_icons", R"({"sources":[]})"), UiReply::resolve("{}"));
  services.local.render_icon = [](std::string_view path,
                                  std::int32_t) -> std::optional<platform::ShellImage> {
    // Only paths containing "tool" get an image, a 1 by 1 picture of four bytes.
    if (path.find("tool") == std::string_view::npos) return std::nullopt;
    return platform::ShellImage{1, 1, std::string("\0\0\0\xff", 4)};
  };
  // One entry is expected: "C:\\other.exe" gets no image, and the bare "tool.exe" is absent as
  // well though the render hook would give it one.
  const UiReply icons = call("get_app_icons", R"({"sources":["C:\\tool.exe","C:\\other.exe","tool.exe"]})");
  ASSERT_TRUE(icons.resolved);
  // The value is a PNG data URL; the check covers the start of the PNG signature in base64.
  EXPECT_TRUE(icons.value.starts_with(R"({"C:\\tool.exe":"data:image/png;base64,iVBORw0KGgo)"))
      << icons.value;
  auto map = json::from_text<std::map<std::string, std::string>>(icons.value);
  ASSERT_TRUE(map.ok()) << map.message();
  EXPECT_EQ(map->size(), 1u);
}

TEST_F(LocalCommandsTest, TheInitialDeepLinkIsTheFirstCallbackArgument) {
  // With no callback among the arguments the reply is JSON null.
  EXPECT_EQ(call("get_initial_deep_link"), UiReply::resolve("null"));
  app.process_arguments = {R"(C:\Program Files\Vantoro\vantoro.exe)", "VANTORO://x", "vantoro://auth?code=1",
                           "vantoro://b"};
  EXPECT_EQ(call("get_initial_deep_link"), UiReply::resolve(R"("vantoro://auth?code=1")"));
}

}  // namespace
}  // namespace vantoro::desktop::commands
