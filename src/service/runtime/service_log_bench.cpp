// One line of the service log, as every part of the service writes it: the cost each log line adds to the
// thread that writes it. Standard error is part of it; bench/service-log.sh sends it to /dev/null.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/paths.h"
#include "service/runtime/service_log.h"

namespace {

void BM_ServiceLogLine(benchmark::State& state) {
  std::string root = (std::filesystem::temp_directory_path() / "vantoro-log-bench-XXXXXX").string();
  if (::mkdtemp(root.data()) == nullptr) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  ::setenv(std::string(vantoro::platform::kSystemRootVariable).c_str(), root.c_str(), 1);
  std::filesystem::create_directories(root + "/C/ProgramData/Vantoro");
  vantoro::service::ServiceLog log;
  log.open(R"(C:\ProgramData\Vantoro\service.log)");
  for (auto _ : state)
    log.write(vantoro::service::kLevelInfo, "Verbindung angenommen (Ping), Antwort gesendet.");
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_ServiceLogLine);

}  // namespace
