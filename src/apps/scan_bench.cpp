// A whole scan of a computer with 500 installed programs known to the Uninstall and App Paths keys, each in a
// folder with GUI and console executables and subfolders to walk.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ostream>
#include <streambuf>

#include "apps/diagnostics.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "testing/pe_file.h"
#include "testing/temp_root.h"

namespace vantoro::apps {
namespace {

constexpr int kApps = 500;
constexpr std::string_view kUninstall = R"(HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\)";
constexpr std::string_view kUninstall32 =
    R"(HKLM\SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall\)";
constexpr std::string_view kAppPaths = R"(HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\)";

// Swallows the report.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

std::string product_code(int i) {
  char code[40];
  std::snprintf(code, sizeof code, "{%08X-0000-4000-8000-%012d}", i, i);
  return code;
}

void make_computer(platform::Registry& registry) {
  using platform::RegValue;
  using vantoro::testing::PeFile;
  for (int i = 0; i < kApps; ++i) {
    const std::string id = std::to_string(i);
    const std::string folder = R"(C:\Program Files\Vendor)" + std::to_string(i % 50) + R"(\App)" + id;
    const std::string exe = folder + R"(\App)" + id + ".exe";
    (void)testing::write_pe_file(exe);
    (void)testing::write_pe_file(folder + R"(\unins000.exe)");
    (void)testing::write_pe_file(folder + R"(\helper.exe)", PeFile::console());
    (void)testing::write_pe_file(folder + R"(\bin\plugin.exe)");
    (void)testing::write_pe_file(folder + R"(\bin\x64\deep\ignored.exe)");
    (void)platform::write_file(folder + R"(\readme.txt)", "read me");
    (void)platform::create_directories(folder + R"(\resources\images)");

    const std::string key = std::string(i % 5 == 0 ? kUninstall32 : kUninstall) + "App" + id;
    (void)registry.set_value(key, "DisplayName", RegValue::sz("Application " + id));
    switch (i % 4) {
      case 0:
        (void)registry.set_value(key, "DisplayIcon", RegValue::sz("\"" + exe + "\",0"));
        (void)registry.set_value(key, "InstallLocation", RegValue::sz(folder));
        (void)registry.set_value(key, "UninstallString",
                                 RegValue::sz("\"" + folder + "\\unins000.exe\" /SILENT"));
        break;
      case 1:
        (void)registry.set_value(key, "InstallLocation", RegValue::sz(folder));
        break;
      case 2:
        (void)registry.set_value(key, "UninstallString", RegValue::sz(folder + "\\unins000.exe /SILENT"));
        break;
      default:
        (void)registry.set_value(key, "DisplayIcon", RegValue::sz(exe));
        (void)registry.set_value(key, "UninstallString", RegValue::sz("MsiExec.exe /X" + product_code(i)));
        break;
    }
    if (i % 2 == 0)
      (void)registry.set_value(std::string(kAppPaths) + "App" + id + ".exe", "", RegValue::sz(exe));
  }
}

void BM_ScanInstalledApps(benchmark::State& state) {
  vantoro::testing::TempRoot root;
  platform::Registry& registry = platform::system_registry();
  make_computer(registry);
  const EnvironmentLookup environment = [](std::string_view name) -> std::optional<std::string> {
    if (name == "WINDIR") return R"(C:\Windows)";
    if (name == "USERPROFILE") return R"(C:\Users\student)";
    return std::nullopt;
  };
  NullBuffer buffer;
  std::ostream report(&buffer);
  const auto sources = standard_evidence_sources(registry, environment, report);
  std::size_t apps = 0;
  for (auto _ : state) {
    apps = run_app_scan_report(sources, environment, report).apps.size();
    benchmark::DoNotOptimize(apps);
  }
  state.counters["apps"] = static_cast<double>(apps);
}
BENCHMARK(BM_ScanInstalledApps)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantoro::apps
