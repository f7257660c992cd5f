// Fills a system root with the whole-scan fixture of the installed-app scan and prints the environment to
// scan it with, one NAME=value line each:
//
//   vantoro-app-fixture <root> [<installed apps>]
//
// The root must be fresh: a fixture written over another computer would mix the two, and one written over an
// earlier fixture stops at the first link that exists already. The package repository goes into HKCU of the
// user who runs this, so a service started by the same user with these variables and
// VANTORO_SYSTEM_ROOT=<root> scans exactly the fixture.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/registry.h"
#include "testing/app_fixture.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "Aufruf: vantoro-app-fixture <root> [<installierte Apps>]\n");
    return 2;
  }
  ::setenv("VANTORO_SYSTEM_ROOT", std::filesystem::absolute(argv[1]).c_str(), 1);
  vantoro::testing::AppFixtureOptions options;
  if (argc == 3) options.installed_apps = std::strtoul(argv[2], nullptr, 10);
  auto environment = vantoro::testing::build_app_fixture(vantoro::platform::system_registry(), options);
  if (!environment) {
    std::fprintf(stderr, "Fixture nicht geschrieben: %s\n", environment.message().c_str());
    return 1;
  }
  for (const auto& [name, value] : *environment) std::printf("%s=%s\n", name.c_str(), value.c_str());
  return 0;
}
