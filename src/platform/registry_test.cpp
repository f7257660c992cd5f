/*
 * Runs one set of registry tests against both the in-memory backend and the file-backed system
 * registry through a parameterised fixture, each test with its own TempRoot. The cases cover
 * case-insensitive lookup with preserved spelling, every value type, not-found results and
 * rejected paths, the depth limit, tree deletion, user hive listing, Windows subkey order and
 * concurrent writers. Two cases for the system registry alone cover the boot id and damaged hive
 * files.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "platform/files.h"
#include "platform/paths.h"
#include "testing/temp_root.h"

namespace vantoro::platform {
namespace {

constexpr std::string_view kRun = R"(HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Run)";
constexpr std::string_view kNotFound = "No such file or directory (os error 2)";

// name labels the test instance. make returns the registry under test and stores it in the given
// pointer when the test must own it.
struct Backend {
  std::string name;
  std::function<Registry&(std::unique_ptr<Registry>&)> make;
};

class RegistryTest : public ::testing::TestWithParam<Backend> {
 protected:
  testing::TempRoot root;
  std::unique_ptr<Registry> owned;
  // Members are built in declaration order, so root exists before make is called; owned keeps a
  // memory registry alive for the test.
  Registry& reg = GetParam().make(owned);
};

TEST_P(RegistryTest, ValuesAreTypedAndFoundInAnyLetterCase) {
  ASSERT_TRUE(
      reg.set_value(kRun, "Vantoro", RegValue::sz(R"("C:\Program Files\Vantoro\vantoro.exe" --autostart)")));
  // The root, the key names and the value name are all in a different letter case from the write.
  auto value = reg.get_value(R"(hklm\SOFTWARE\microsoft\windows\currentversion\RUN)", "VANTORO");
  ASSERT_TRUE(value);
  EXPECT_EQ(*value->text(), R"("C:\Program Files\Vantoro\vantoro.exe" --autostart)");
  EXPECT_FALSE(value->number());

  const std::string key = R"(HKLM\SYSTEM\CurrentControlSet\Services\VantoroService)";
  ASSERT_TRUE(reg.set_value(key, "Start", RegValue::dword(2)));
  ASSERT_TRUE(reg.set_value(key, "DependOnService", RegValue::multi_sz({"EventLog"})));
  // The explicit length keeps the embedded NUL among the three bytes.
  ASSERT_TRUE(reg.set_value(key, "FailureActions", RegValue::binary(std::string("\x00\x01\xff", 3))));
  // The empty name is the key's default value.
  ASSERT_TRUE(reg.set_value(key, "", RegValue::expand_sz("%SystemRoot%")));
  // No factory exists for the big-endian type, so the value is built directly.
  ASSERT_TRUE(reg.set_value(key, "Big", RegValue{RegType::DwordBigEndian, std::uint64_t{0x01020304}}));
  ASSERT_TRUE(reg.set_value(key, "Q", RegValue::qword(1ull << 40)));
  EXPECT_EQ(reg.get_value(key, "start")->number(), 2u);
  EXPECT_EQ(*reg.get_value(key, "DependOnService"), RegValue::multi_sz({"EventLog"}));
  EXPECT_EQ(*reg.get_value(key, "FailureActions"), RegValue::binary(std::string("\x00\x01\xff", 3)));
  EXPECT_EQ(*reg.get_value(key, "")->text(), "%SystemRoot%");
  EXPECT_EQ(reg.get_value(key, "Big")->type, RegType::DwordBigEndian);
  EXPECT_EQ(reg.get_value(key, "Q")->number(), 1ull << 40);

  // The name keeps the case it was first written with.
  ASSERT_TRUE(reg.set_value(key, "START", RegValue::dword(3)));
  auto values = reg.values(key);
  ASSERT_TRUE(values);
  // Six values: Start, DependOnService, FailureActions, the default value, Big and Q. Rewriting as
  // START added none.
  EXPECT_EQ(values->size(), 6u);
  bool saw_start = false;
  for (const auto& v : *values) {
    if (v.name == "Start") saw_start = v.value == RegValue::dword(3);
  }
  EXPECT_TRUE(saw_start);
}

TEST_P(RegistryTest, MissingKeysAndValuesAreNotFound) {
  EXPECT_EQ(reg.get_value(kRun, "Vantoro").message(), kNotFound);
  EXPECT_EQ(reg.delete_value(kRun, "Vantoro").message(), kNotFound);
  EXPECT_EQ(reg.delete_tree(R"(HKLM\Software\Classes\vantoro)").message(), kNotFound);
  EXPECT_FALSE(reg.key_exists(kRun));
  ASSERT_TRUE(reg.create_key(kRun));
  EXPECT_TRUE(reg.key_exists(kRun));
  EXPECT_EQ(reg.get_value(kRun, "Vantoro").message(), kNotFound);
  // HKEY_CLASSES_ROOT is not an accepted root.
  EXPECT_FALSE(reg.get_value("HKEY_CLASSES_ROOT\\x", "y"));
  // A user hive name may not start with a dot, so ".." cannot climb out of the HKU directory.
  EXPECT_FALSE(reg.set_value(R"(HKU\..\HKLM)", "x", RegValue::sz("")));
  // '/' is outside the characters a SID may hold.
  EXPECT_FALSE(reg.set_value(R"(HKU\a/b)", "x", RegValue::sz("")));
}

TEST_P(RegistryTest, KeysNestOnlyAsDeepAsTheHiveCanBeReadBack) {
  std::string deepest = "HKLM";
  // Sixty names is exactly kMaxKeyDepth, the deepest key allowed.
  for (int i = 0; i < 60; ++i) deepest += "\\k";
  ASSERT_TRUE(reg.set_value(deepest, "v", RegValue::multi_sz({"a"})));
  EXPECT_EQ(*reg.get_value(deepest, "v"), RegValue::multi_sz({"a"}));
  // A 61st level fails with ERROR_INVALID_PARAMETER, whose message is os error 87.
  EXPECT_EQ(reg.set_value(deepest + "\\k", "v", RegValue::sz("")).message(),
            "The parameter is incorrect. (os error 87)");
  EXPECT_FALSE(reg.create_key(deepest + "\\k"));
  // The hive is still whole.
  EXPECT_TRUE(reg.key_exists(deepest));
}

TEST_P(RegistryTest, TreesAreDeletedWholeAndUserHivesListed) {
  const std::string host = R"(Software\Google\Chrome\NativeMessagingHosts\com.vantoro.bridge)";
  ASSERT_TRUE(reg.set_value("HKLM\\" + host, "", RegValue::sz("manifest")));
  ASSERT_TRUE(reg.set_value(R"(HKEY_USERS\S-1-5-21-0-0-0-1000\)" + host, "", RegValue::sz("a")));
  // The lower-case SID is upper-cased, so it lists as S-1-5-21-0-0-0-1001.
  ASSERT_TRUE(reg.set_value(R"(HKU\s-1-5-21-0-0-0-1001\Software\Vantoro)", "x", RegValue::dword(1)));
  // HKEY_USERS lists only the user hives; the HKLM hive is not among them.
  EXPECT_EQ(*reg.subkeys("HKEY_USERS"),
            (std::vector<std::string>{"S-1-5-21-0-0-0-1000", "S-1-5-21-0-0-0-1001"}));
  EXPECT_TRUE(reg.key_exists(R"(HKU\S-1-5-21-0-0-0-1000)"));
  EXPECT_FALSE(reg.key_exists(R"(HKU\S-1-5-21-0-0-0-1002)"));
  // The different spelling reuses the stored Google and Chrome keys, so subkeys below shows their
  // first spelling.
  ASSERT_TRUE(reg.create_key(R"(HKLM\Software\google\chrome\Other)"));
  EXPECT_EQ(*reg.subkeys(R"(HKLM\SOFTWARE\Google\Chrome)"),
            (std::vector<std::string>{"NativeMessagingHosts", "Other"}));

  ASSERT_TRUE(reg.delete_tree(R"(HKLM\Software\Google\Chrome\NativeMessagingHosts)"));
  EXPECT_FALSE(reg.key_exists("HKLM\\" + host));
  EXPECT_TRUE(reg.key_exists(R"(HKLM\Software\Google\Chrome\Other)"));
  EXPECT_EQ(*reg.get_value(R"(HKU\S-1-5-21-0-0-0-1000\)" + host, "")->text(), "a");
  // A hive root cannot be deleted.
  EXPECT_FALSE(reg.delete_tree("HKLM"));
}

TEST_P(RegistryTest, SubkeysComeInTheOrderWindowsEnumeratesThem) {
  // By upper-cased names: "_" after the letters, as in package full names.
  const std::string repository = R"(HKCU\Software\Packages)";
  // HKCU resolves to the test process's own user hive.
  for (const char* name : {"Pkg_1.0_x64__abc", "PkgA", "pkg", "Äpfel", "Zed"}) {
    ASSERT_TRUE(reg.create_key(repository + "\\" + name));
  }
  // "pkg", a prefix of the others, comes first, and "Äpfel" sorts after "Zed".
  EXPECT_EQ(*reg.subkeys(repository),
            (std::vector<std::string>{"pkg", "PkgA", "Pkg_1.0_x64__abc", "Zed", "Äpfel"}));
}

// Eight threads write 20 distinct names each to one key. 160 values afterwards means no whole-hive
// change lost another thread's write.
TEST_P(RegistryTest, ConcurrentWritersLoseNoChange) {
  constexpr int kThreads = 8;
  constexpr int kWrites = 20;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < kWrites; ++i) {
        (void)reg.set_value(kRun, "v" + std::to_string(t) + "_" + std::to_string(i), RegValue::dword(i));
      }
    });
  }
  for (auto& writer : writers) writer.join();
  auto values = reg.values(kRun);
  ASSERT_TRUE(values);
  EXPECT_EQ(values->size(), static_cast<std::size_t>(kThreads * kWrites));
}

// Runs on the system registry alone. BootId is readable under PrefetchParameters in any letter
// case, is absent from the written HKLM.json, and is unknown to the memory registry.
TEST(SystemRegistry, KnowsTheBootWithoutStoringIt) {
  testing::TempRoot root;
  const std::string key =
      R"(HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Memory Management\PrefetchParameters)";
  auto boot = system_registry().get_value(key, "BootId");
  ASSERT_TRUE(boot) << boot.message();
  EXPECT_EQ(boot->type, RegType::Dword);
  EXPECT_EQ(*system_registry().get_value(key, "bootid"), *boot);
  // The write makes HKLM.json exist so that its text can be searched.
  ASSERT_TRUE(system_registry().set_value(key, "Other", RegValue::dword(1)));
  const std::string stored = *read_file(windows_path_of(registry_host_dir() + "/HKLM.json"));
  EXPECT_EQ(stored.find("BootId"), std::string::npos);
  EXPECT_FALSE(memory_registry()->get_value(key, "BootId"));

  // A machine hive that does not read still knows the boot, though nothing else in it.
  ASSERT_TRUE(
      write_file(windows_path_of(registry_host_dir() + "/HKLM.json"), R"({"name":"","subkeys":[tru)"));
  EXPECT_EQ(*system_registry().get_value(R"(HKEY_LOCAL_MACHINE\system\currentcontrolset\control\)"
                                         R"(session manager\memory management\prefetchparameters)",
                                         "BOOTID"),
            *boot);
  EXPECT_FALSE(system_registry().get_value(key, "Other"));
  // BootId is answered only at its own key.
  EXPECT_FALSE(system_registry().get_value(R"(HKLM\SYSTEM\CurrentControlSet\Control)", "BootId"));
}

// A damaged hive file fails its readers until the next change, which keeps it aside (the latest one only),
// says so, and writes a hive that holds that change.
TEST(SystemRegistry, KeepsADamagedHiveAsideBeforeAChangeReplacesIt) {
  testing::TempRoot root;
  const std::string hive = registry_host_dir() + "/HKU/S-1-5-21-7.json";
  const std::string key = R"(HKU\S-1-5-21-7\Software\Vantoro)";
  // Creates the user hive file that is overwritten with broken text below.
  ASSERT_TRUE(system_registry().set_value(key, "Before", RegValue::dword(1)));
  const std::string damaged = R"({"name":"","subkeys":{)";
  ASSERT_TRUE(write_file(windows_path_of(hive), damaged));
  EXPECT_FALSE(system_registry().get_value(key, "Before"));

  std::vector<std::pair<std::string, std::string>> told;
  set_damaged_hive_notice(
      [&](const std::string& kept_as, const std::string& what) { told.emplace_back(kept_as, what); });
  ASSERT_TRUE(system_registry().set_value(key, "After", RegValue::sz("x")));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].first, hive + ".corrupt");
  // Only the prefix naming the hive path is checked; the rest is the reader's error text.
  EXPECT_EQ(told[0].second.rfind("Registry-Datei beschädigt (" + hive + "): ", 0), 0u) << told[0].second;
  EXPECT_EQ(*read_file(windows_path_of(hive + ".corrupt")), damaged);
  EXPECT_EQ(*system_registry().get_value(key, "After"), RegValue::sz("x"));
  // Before went away with the damaged hive, since the change started from an empty one.
  EXPECT_FALSE(system_registry().get_value(key, "Before"));

  // A sound hive is changed without a notice.
  ASSERT_TRUE(system_registry().set_value(key, "Later", RegValue::dword(2)));
  EXPECT_EQ(told.size(), 1u);
  // Clears the notice so that no later change calls a callback holding a reference to this
  // finished test's told vector.
  set_damaged_hive_notice(nullptr);
}

// Instances are named memory and files after Backend::name. The files backend returns the
// process-wide system_registry and leaves owned empty.
INSTANTIATE_TEST_SUITE_P(Backends, RegistryTest,
                         ::testing::Values(Backend{"memory",
                                                   [](std::unique_ptr<Registry>& owned) -> Registry& {
                                                     owned = memory_registry();
                                                     return *owned;
                                                   }},
                                           Backend{"files",
                                                   [](std::unique_ptr<Registry>&) -> Registry& {
                                                     return system_registry();
                                                   }}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vantoro::platform
