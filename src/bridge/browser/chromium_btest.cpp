// Debian's Chromium, headless with a fresh profile and no network, loads the test extension under extension/;
// the extension's native-messaging host is the real vantoro-bridge.exe, registered through a host manifest in
// the profile. The extension asks the host and must get what the service answers, the website rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "bridge/service_pipe.h"
#include "platform/paths.h"
#include "shared/nmh/manifest.h"
#include "testing/fake_service.h"
#include "testing/piped_child.h"
#include "testing/standalone_service.h"
#include "testing/temp_root.h"

namespace vantoro::bridge {
namespace {

namespace fs = std::filesystem;

constexpr const char* kChromium = "/usr/bin/chromium";
constexpr const char* kNode = "/usr/bin/node";
constexpr const char* kUnshare = "/usr/bin/unshare";
const std::string kRulesLine =
    R"({"WebRules":{"active":true,"mode":"blocklist","domains":["games.example"]}})";

constexpr std::string_view kTestExtensionOrigin = "chrome-extension://gdnlnfcnehbcpiokooefjbbijbopejaf/";

// The host manifest as the service writes it. The deployment's extension ids belong to store keys that this
// test does not hold; the test extension's id follows from the key in its manifest.json, so its origin takes
// the place of the first allowed one.
std::string host_manifest(const std::string& bridge_path) {
  std::string text = nmh::chromium_host_manifest(bridge_path);
  const std::string store_origin = "chrome-extension://" + std::string(nmh::kChromiumExtensionIds[0]) + "/";
  const auto at = text.find(store_origin);
  EXPECT_NE(at, std::string::npos) << text;
  if (at != std::string::npos) text.replace(at, store_origin.size(), kTestExtensionOrigin);
  return text;
}

// Whether this machine lets the test start the browser in a network namespace of its own (root may).
bool has_own_network_namespace() {
  if (!fs::exists(kUnshare)) return false;
  testing::PipedChildOptions probe;
  probe.arguments = {"--net", "/bin/true"};
  auto run = testing::run_piped_child(kUnshare, "", probe);
  return run.ok() && run->exit_code == 0;
}

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class ChromiumExtension : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kChromium) || !fs::exists(kNode))
      GTEST_SKIP() << "no Chromium or Node.js on this machine";
    ASSERT_TRUE(fs::exists(driver_dir_ / "node_modules" / "playwright-core"))
        << "run `npm ci` in " << driver_dir_ << " (scripts/test.sh does)";
    fs::create_directories(profile_);
    fs::copy(driver_dir_ / "extension", extension_, fs::copy_options::recursive);
    write_file(profile_ / "NativeMessagingHosts" / std::string(nmh::kChromiumManifestFile),
               host_manifest(fs::absolute(VANTORO_BRIDGE).string()));
  }

  // Starts the browser, sends each of MESSAGES from the extension and gives the answers, one JSON line each.
  std::string ask_through_browser(const std::vector<std::string>& messages) {
    testing::PipedChildOptions options;
    options.arguments = {(driver_dir_ / "ask_host.mjs").string(), kChromium, profile_.string(),
                         extension_.string()};
    options.arguments.insert(options.arguments.end(), messages.begin(), messages.end());
    std::string program = kNode;
    if (has_own_network_namespace()) {
      // Without any network at all; the pipe is a socket in the file system and stays reachable.
      options.arguments.insert(options.arguments.begin(), {"--net", kNode});
      program = kUnshare;
    }
    auto run = testing::run_piped_child(program, "", options);
    EXPECT_TRUE(run.ok()) << run.message();
    if (!run.ok()) return "";
    EXPECT_EQ(run->exit_code, 0) << run->errors;
    return run->output;
  }

  testing::TempRoot root_;
  const fs::path driver_dir_ = VANTORO_BROWSER_TEST_DIR;
  const fs::path profile_ = fs::path(root_.path()) / "profile";
  const fs::path extension_ = fs::path(root_.path()) / "extension";
};

TEST_F(ChromiumExtension, GetsTheRulesThatTheServiceHolds) {
  const std::string socket = platform::pipe_host_path(kServicePipeName).value();
  fs::create_directories(fs::path(socket).parent_path());
  auto service = testing::FakeService::start(socket, kRulesLine + "\n");
  ASSERT_TRUE(service.ok()) << service.message();

  EXPECT_EQ(ask_through_browser({"{}", R"({"text":"anything"})"}), kRulesLine + "\n" + kRulesLine + "\n");
  EXPECT_EQ((*service)->requests(), std::vector<std::string>(2, "\"GetWebRules\""));
}

TEST_F(ChromiumExtension, GetsTheRulesThatTheRealServiceHolds) {
  testing::StandaloneService service(
      testing::StandaloneService::WithAppStandIn{VANTORO_SERVICE_EXE, VANTORO_SEND}, kServicePipeName);
  ASSERT_TRUE(service.ready());
  const std::string set = service.ask_as_app(
      R"({"StartWebsiteBlocking":{"mode":"allowlist","domains":["schule.example","wiki.example"]}})");
  ASSERT_TRUE(set.starts_with(R"({"Success":)")) << set;
  const std::string rules =
      R"({"WebRules":{"active":true,"mode":"allowlist","domains":["schule.example","wiki.example"]}})";
  EXPECT_EQ(ask_through_browser({"{}"}), rules + "\n");
}

}  // namespace
}  // namespace vantoro::bridge
