/*
 * Tests for provision_native_messaging and is_bridge_provisioned, using files under a TempRoot and
 * a DenyingRegistry that wraps an in-memory registry. The Provisioning fixture places a fake
 * bridge, runs provisioning while capturing the log as a string, and keeps the returned Status in
 * last_. expect_registered checks both manifests' text, every host key's default value and
 * is_bridge_provisioned together. Later tests break single pieces, deny chosen keys, change folder
 * permissions or links, block the manifest's name, and hold two concurrent provisionings at the
 * Chromium manifest write through the step-hold environment variable.
 */
#include "service/install/provision.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <future>

#include "platform/files.h"
#include "platform/step_hold.h"
#include "platform/win_error.h"
#include "platform/winpath.h"
#include "service/install/install_settings.h"
#include "shared/nmh/manifest.h"
#include "testing/eventually.h"
#include "testing/log_capture.h"
#include "testing/temp_root.h"

namespace vantoro::service {
namespace {

using platform::RegValue;

constexpr std::string_view kInstallDir = R"(C:\Program Files\Vantoro)";
// The two places find_bridge_executable looks, in this order: directly in the install folder, then
// in its resources folder.
constexpr std::string_view kBridge = R"(C:\Program Files\Vantoro\vantoro-bridge.exe)";
constexpr std::string_view kResourcesBridge = R"(C:\Program Files\Vantoro\resources\vantoro-bridge.exe)";
// Built with the same nmh helpers and kNmhDir that provisioning uses, so the paths match what the
// keys should name.
const std::string kChromiumManifest = nmh::chromium_manifest_path(kNmhDir);
const std::string kFirefoxManifest = nmh::firefox_manifest_path(kNmhDir);

std::string hklm(std::string_view key) { return platform::win_join(kMachineRoot, key); }

// The registry with some keys that cannot be created, as under a policy that denies them.
class DenyingRegistry final : public platform::Registry {
 public:
  // denied_ is a substring of key paths. An empty one denies nothing, so the fixture's
  // registry_{""} behaves like the plain in-memory registry.
  explicit DenyingRegistry(std::string denied) : denied_(std::move(denied)) {}

  // Reads, deletions and listings pass straight through; only set_value and create_key can be
  // refused.
  Result<RegValue> get_value(std::string_view key, std::string_view name) override {
    return inner_->get_value(key, name);
  }
  Status set_value(std::string_view key, std::string_view name, const RegValue& value) override {
    if (denies(key)) return platform::win_error(platform::kErrorAccessDenied);
    return inner_->set_value(key, name, value);
  }
  Status delete_value(std::string_view key, std::string_view name) override {
    return inner_->delete_value(key, name);
  }
  Status create_key(std::string_view key) override {
    if (denies(key)) return platform::win_error(platform::kErrorAccessDenied);
    return inner_->create_key(key);
  }
  bool key_exists(std::string_view key) override { return inner_->key_exists(key); }
  Status delete_tree(std::string_view key) override { return inner_->delete_tree(key); }
  Result<std::vector<std::string>> subkeys(std::string_view key) override { return inner_->subkeys(key); }
  Result<std::vector<platform::NamedRegValue>> values(std::string_view key) override {
    return inner_->values(key);
  }

 private:
  // Matched anywhere in the full path. For example, "Brave-Browser" hits only Brave's host key,
  // and "Mozilla" hits only the Firefox key.
  bool denies(std::string_view key) const { return !denied_.empty() && key.find(denied_) != key.npos; }

  std::string denied_;
  // Each instance owns a fresh memory registry, so registry_, denying and no_firefox never share
  // keys.
  std::unique_ptr<platform::Registry> inner_ = platform::memory_registry();
};

class Provisioning : public ::testing::Test {
 protected:
  // find_bridge_executable checks only that the file exists, so two bytes are enough. The parent
  // folders are created first.
  static void put_file(std::string_view path) {
    ASSERT_TRUE(platform::create_directories(*platform::win_parent(path)).ok());
    ASSERT_TRUE(platform::write_file(path, "MZ").ok());
  }

  // Provisions and returns what went to the log.
  std::string provision(platform::Registry& registry,
                        std::optional<std::string> dir = std::string(kInstallDir)) {
    // dir is captured by reference, and last_ is overwritten by every call.
    return vantoro::testing::logged([&] { last_ = provision_native_messaging(registry, dir); });
  }

  std::string default_value(std::string_view key) {
    auto value = registry_.get_value(hklm(key), "");
    return value && value->text() ? *value->text() : "<none>";
  }

  void expect_registered(std::string_view bridge) {
    // value_or("") turns a missing manifest into a failed comparison instead of a crash.
    EXPECT_EQ(platform::read_file(kChromiumManifest).value_or(""), nmh::chromium_host_manifest(bridge));
    EXPECT_EQ(platform::read_file(kFirefoxManifest).value_or(""), nmh::firefox_host_manifest(bridge));
    for (std::string_view key : kChromiumHostKeys) EXPECT_EQ(default_value(key), kChromiumManifest) << key;
    EXPECT_EQ(default_value(kFirefoxHostKey), kFirefoxManifest);
    EXPECT_TRUE(is_bridge_provisioned(registry_));
  }

  vantoro::testing::TempRoot root_;
  // Denies nothing; tests that need a refused key build their own DenyingRegistry.
  DenyingRegistry registry_{""};
  Status last_;
};

// The Firefox manifest holds the path with JSON-escaped backslashes. Exactly two entries in the
// folder show that each temporary file was renamed into place.
TEST_F(Provisioning, RegistersTheBridgeWithEveryBrowser) {
  put_file(kBridge);
  EXPECT_FALSE(is_bridge_provisioned(registry_));
  const std::string log = provision(registry_);
  EXPECT_TRUE(last_.ok()) << last_.message();
  EXPECT_EQ(log, "[SERVICE][INFO] [PROVISION] Native Messaging Host (HKLM) gesetzt.\n");
  expect_registered(kBridge);
  EXPECT_NE(platform::read_file(kFirefoxManifest)
                ->find(R"("path": "C:\\Program Files\\Vantoro\\vantoro-bridge.exe")"),
            std::string::npos);
  // No temporary file is left beside them.
  EXPECT_EQ(platform::list_directory(kNmhDir).value_or(std::vector<std::string>{}).size(), 2u);
}

// With only the resources copy present, it is used. Once the direct bridge exists, that one wins.
// With a forward-slash folder, the manifests still name kBridge because provisioning replaces
// every '/' with '\' in the bridge path.
TEST_F(Provisioning, FindsTheBridgeBesideTheServiceBeforeTheResourcesCopy) {
  put_file(kResourcesBridge);
  EXPECT_TRUE(provision(registry_).ends_with("gesetzt.\n"));
  expect_registered(kResourcesBridge);

  put_file(kBridge);
  (void)provision(registry_);
  expect_registered(kBridge);

  // The browsers get backslashes whatever separator the folder came with.
  (void)provision(registry_, "C:/Program Files/Vantoro");
  expect_registered(kBridge);
}

// Covers both an install folder without a bridge and no folder at all. The bridge check comes
// before the manifest folder is made, so neither the folder nor any key appears, and a single
// error line is logged.
TEST_F(Provisioning, WithoutBridgeOrFolderNothingIsWritten) {
  for (const std::optional<std::string>& dir :
       {std::optional<std::string>(kInstallDir), std::optional<std::string>()}) {
    const std::string log = provision(registry_, dir);
    EXPECT_EQ(log, "[SERVICE][ERROR] [PROVISION] vantoro-bridge.exe nicht gefunden — NMH nicht gesetzt.\n");
    EXPECT_FALSE(last_.ok());
    EXPECT_EQ(last_.message(), "vantoro-bridge.exe nicht gefunden — NMH nicht gesetzt.");
    EXPECT_FALSE(platform::path_exists(kNmhDir));
    EXPECT_FALSE(registry_.key_exists(hklm(kChromiumHostKeys[0])));
  }
}

// Each breakage is applied to an intact registration, and a single run must restore it. A
// lower-cased path counts as broken because the default value is compared exactly, and a DWORD
// default is not text at all.
TEST_F(Provisioning, RepairsAMissingOrAlteredManifestOrKey) {
  put_file(kBridge);
  (void)provision(registry_);
  ASSERT_TRUE(is_bridge_provisioned(registry_));

  // Each breakage alone makes the registration count as missing, and one run mends it.
  const std::vector<std::pair<std::string, std::function<void()>>> breakages = {
      {"manifest removed", [&] { ASSERT_TRUE(platform::remove_file(kChromiumManifest).ok()); }},
      {"Edge key removed", [&] { ASSERT_TRUE(registry_.delete_tree(hklm(kChromiumHostKeys[1])).ok()); }},
      {"Brave default removed",
       [&] { ASSERT_TRUE(registry_.delete_value(hklm(kChromiumHostKeys[2]), "").ok()); }},
      {"Chrome path in other case",
       [&] {
         ASSERT_TRUE(registry_
                         .set_value(hklm(kChromiumHostKeys[0]), "",
                                    RegValue::sz(platform::win_lower(kChromiumManifest)))
                         .ok());
       }},
      {"Chrome default a number",
       [&] { ASSERT_TRUE(registry_.set_value(hklm(kChromiumHostKeys[0]), "", RegValue::dword(1)).ok()); }},
      {"Edge points elsewhere",
       [&] {
         ASSERT_TRUE(
             registry_.set_value(hklm(kChromiumHostKeys[1]), "", RegValue::sz(R"(C:\Users\x\evil.json)"))
                 .ok());
       }},
  };
  for (const auto& [name, brk] : breakages) {
    SCOPED_TRACE(name);
    brk();
    EXPECT_FALSE(is_bridge_provisioned(registry_));
    (void)provision(registry_);
    EXPECT_TRUE(last_.ok());
    expect_registered(kBridge);
  }

  // A manifest that somebody rewrote is written anew as well.
  ASSERT_TRUE(platform::write_file(kFirefoxManifest, R"({"path":"C:\\evil.exe"})").ok());
  (void)provision(registry_);
  expect_registered(kBridge);
}

// Removing the Firefox key and manifest leaves the check true, because it looks only at the
// Chromium part.
TEST_F(Provisioning, TakesEveryTextFormABrowserReadsButOnlyTheChromiumPart) {
  put_file(kBridge);
  (void)provision(registry_);
  ASSERT_TRUE(registry_.delete_tree(hklm(kFirefoxHostKey)).ok());
  ASSERT_TRUE(platform::remove_file(kFirefoxManifest).ok());
  EXPECT_TRUE(is_bridge_provisioned(registry_));

  // REG_EXPAND_SZ is read as text, and its trailing NULs are stripped, so the path plus two NULs
  // still matches.
  ASSERT_TRUE(registry_
                  .set_value(hklm(kChromiumHostKeys[0]), "",
                             RegValue::expand_sz(kChromiumManifest + std::string(2, '\0')))
                  .ok());
  // A MULTI_SZ list is joined with newlines. One entry equals the path, but the entries {path, ""}
  // give the path followed by "\n", which does not match.
  ASSERT_TRUE(
      registry_.set_value(hklm(kChromiumHostKeys[1]), "", RegValue::multi_sz({kChromiumManifest})).ok());
  EXPECT_TRUE(is_bridge_provisioned(registry_));
  ASSERT_TRUE(
      registry_.set_value(hklm(kChromiumHostKeys[1]), "", RegValue::multi_sz({kChromiumManifest, ""})).ok());
  EXPECT_FALSE(is_bridge_provisioned(registry_));
}

// Only Brave's key is denied. Its create_key failure is logged, Edge and Firefox are still set,
// and the info line still follows because both manifests were written. The first failure is
// returned, and the check is false since Brave's key is missing.
TEST_F(Provisioning, AKeyThatCannotBeCreatedIsLoggedAndReported) {
  DenyingRegistry denying("Brave-Browser");
  put_file(kBridge);
  const std::string log = provision(denying);
  EXPECT_EQ(log,
            "[SERVICE][ERROR] [PROVISION] HKLM Software\\BraveSoftware\\Brave-Browser\\NativeMessagingHosts\\"
            "com.vantoro.bridge fehlgeschlagen: Access is denied. (os error 5)\n"
            "[SERVICE][INFO] [PROVISION] Native Messaging Host (HKLM) gesetzt.\n");
  EXPECT_TRUE(denying.get_value(hklm(kFirefoxHostKey), "").ok());
  EXPECT_TRUE(denying.get_value(hklm(kChromiumHostKeys[1]), "").ok());
  ASSERT_FALSE(last_.ok());
  EXPECT_EQ(last_.message(),
            "HKLM Software\\BraveSoftware\\Brave-Browser\\NativeMessagingHosts\\com.vantoro.bridge "
            "fehlgeschlagen: Access is denied. (os error 5)");
  EXPECT_FALSE(is_bridge_provisioned(denying));

  // A failed Firefox key is not logged, but the caller still learns of it.
  DenyingRegistry no_firefox("Mozilla");
  EXPECT_EQ(provision(no_firefox), "[SERVICE][INFO] [PROVISION] Native Messaging Host (HKLM) gesetzt.\n");
  EXPECT_FALSE(last_.ok());
  EXPECT_TRUE(is_bridge_provisioned(no_firefox));
}

TEST_F(Provisioning, OnlyTheServiceMayWriteTheManifestFolder) {
  put_file(kBridge);
  // The host path of kNmhDir under the temporary drive, needed for chmod and stat.
  const std::string host_dir = root_.drive_c() + "/ProgramData/Vantoro/nmh";
  ASSERT_TRUE(platform::create_directories(kNmhDir).ok());
  // A folder that anyone may write before provisioning, plus a read-only manifest inside it.
  ASSERT_EQ(::chmod(host_dir.c_str(), 0777), 0);
  // A manifest somebody left read-only is replaced whole all the same.
  ASSERT_TRUE(platform::write_file(kChromiumManifest, "{}").ok());
  ASSERT_EQ(::chmod((host_dir + "/com.vantoro.bridge.json").c_str(), 0444), 0);

  (void)provision(registry_);
  EXPECT_TRUE(last_.ok()) << last_.message();
  expect_registered(kBridge);
  struct stat st;
  ASSERT_EQ(::stat(host_dir.c_str(), &st), 0);
  // Afterwards the folder is 0755 and owned by the effective user, so only the service can write
  // manifests there.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_EQ(st.st_uid, ::geteuid());
}

// Only the start sets aside what lies in the folder's place; provisioning leaves it and writes nothing.
TEST_F(Provisioning, AFolderLinkedElsewhereIsNeverWrittenThrough) {
  put_file(kBridge);
  ASSERT_TRUE(platform::create_directories(R"(C:\Users\student\mine)").ok());
  ASSERT_TRUE(platform::create_directories(R"(C:\ProgramData\Vantoro)").ok());
  const std::string target = root_.drive_c() + "/Users/student/mine";
  // The manifest folder's name is a symbolic link into a user's folder.
  ASSERT_EQ(::symlink(target.c_str(), (root_.drive_c() + "/ProgramData/Vantoro/nmh").c_str()), 0);

  EXPECT_EQ(
      provision(registry_),
      "[SERVICE][ERROR] [persist] Der Ordner C:\\ProgramData\\Vantoro\\nmh gehört nicht dem Service und "
      "wird nicht benutzt.\n[SERVICE][ERROR] [PROVISION] Manifest-Verzeichnis konnte nicht erstellt "
      "werden.\n");
  EXPECT_FALSE(last_.ok());
  // The link stays a link, and nothing was written into its target.
  EXPECT_EQ(platform::file_info(kNmhDir)->kind, platform::FileKind::Link);
  EXPECT_TRUE(platform::list_directory(R"(C:\Users\student\mine)")->empty());
}

}  // namespace
}  // namespace vantoro::service

namespace vantoro::service {
namespace {

// The start and the desktop app's repair may provision at once, each on a thread of its own: held as each is
// about to put the Chromium manifest in place, after the other has written its own, both succeed.
// A manifest that cannot be put in place (a folder stands at its name) fails the provisioning and leaves no
// temporary file of the writer's behind: each start would otherwise add one.
TEST_F(Provisioning, AManifestThatCannotBePutInPlaceLeavesNoTemporaryFile) {
  put_file(kBridge);
  // A folder stands at the Chromium manifest's name, with a subfolder in it, so the manifest
  // cannot be put in place.
  ASSERT_TRUE(platform::create_directories(platform::win_join(kChromiumManifest, "held")).ok());
  // Two runs, so that a temporary file left by each run would show up as well.
  for (int start = 0; start < 2; ++start) {
    (void)provision(registry_);
    EXPECT_FALSE(last_.ok());
  }
  auto names = platform::list_directory(kNmhDir);
  ASSERT_TRUE(names.ok()) << names.message();
  // No name may contain ".tmp", whichever writer would have left it.
  for (const std::string& name : *names) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

TEST_F(Provisioning, TwoProvisioningsAtOnceBothRegisterTheBridge) {
  put_file(kBridge);
  const std::string hold = root_.path() + "/test-hold";
  const std::string variable(platform::kStepHoldVariable);
  ::setenv(variable.c_str(), ("write " + kChromiumManifest).c_str(), 1);
  struct Unset {
    std::string name;
    ~Unset() { ::unsetenv(name.c_str()); }
  } unset{variable};
  // The holds reached so far; their numbers go on across the tests of this process.
  const auto reached = [&] {
    std::vector<std::string> names;
    std::error_code none_yet;
    for (const auto& entry : std::filesystem::directory_iterator(hold, none_yet)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("reached-")) names.push_back(name.substr(std::string_view("reached-").size()));
    }
    // Sorted numerically, because in string order "10" would come before "9".
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return std::stoi(a) < std::stoi(b); });
    return names;
  };
  const auto let_go = [&](const std::string& n) { std::filesystem::create_directories(hold + "/go-" + n); };
  // Declared before the holds' release, so that however the test ends every hold is let go before either
  // provisioning is waited for.
  std::future<Status> first;
  std::future<Status> second;
  struct LetAllGo {
    std::string hold;
    ~LetAllGo() { std::filesystem::create_directories(hold + "/go-all"); }
  } let_all_go{hold};

  // The second provisioning starts only after the first has reached its hold, so holds[0] belongs
  // to the first.
  first = std::async(std::launch::async,
                     [&] { return provision_native_messaging(registry_, std::string(kInstallDir)); });
  ASSERT_TRUE(vantoro::testing::eventually([&] { return reached().size() == 1; }));
  second = std::async(std::launch::async,
                      [&] { return provision_native_messaging(registry_, std::string(kInstallDir)); });
  ASSERT_TRUE(vantoro::testing::eventually([&] { return reached().size() == 2; }));
  const std::vector<std::string> holds = reached();
  // The first is released and waited for before the second goes on, so the second puts its
  // manifest in place after the first has finished.
  let_go(holds[0]);
  const Status first_done = first.get();
  let_go(holds[1]);
  const Status second_done = second.get();

  EXPECT_TRUE(first_done.ok()) << first_done.message();
  EXPECT_TRUE(second_done.ok()) << second_done.message();
  expect_registered(kBridge);
}

}  // namespace
}  // namespace vantoro::service
