// The real service program's start after it was killed, against the System event log's stand-in.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "platform/files.h"
#include "platform/paths.h"
#include "service/core/test_settings.h"
#include "service/lessons/accounts.h"
#include "service/presence/ledger.h"
#include "service/presence/logbook.h"
#include "service/runtime/settings.h"
#include "shared/json/json.h"
#include "shared/time/text.h"
#include "testing/eventually.h"
#include "testing/file_text.h"
#include "testing/programs.h"
#include "testing/standalone_service.h"
#include "testing/temp_root.h"

namespace vantoro::service {
namespace {

using namespace std::chrono_literals;
using vantoro::testing::read_or_empty;

constexpr std::string_view kInstalledService = R"(C:\Program Files\Vantoro\vantoro-service.exe)";
constexpr std::string_view kLena = "0b7c5c2e-0d0f-4c59-9a8e-3f1f0e6c2a11";
constexpr std::string_view kMax = "9f0e1d2c-3b4a-4958-8776-655443322110";

// Without the log, each start waits through its twenty retries: here 1 ms apart.
std::unique_ptr<testing::StandaloneService> start_service(
    std::string_view settings = R"({"eventlog_retry_ms":1})") {
  const std::map<std::string, std::string> environment = {
      {std::string(kTestSettingsVariable), std::string(settings)}};
  return std::make_unique<testing::StandaloneService>(platform::host_path(kInstalledService).value(),
                                                      kServicePipeName, 20s, environment);
}

// A participation of Lena in an ad-hoc lesson that ends in an hour.
void write_running_lesson() {
  const std::string ends_at = time::format_timestamp(
      std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now() + 1h));
  ASSERT_TRUE(platform::write_file(
      kLessonsFile,
      R"({"current":{"student":")" + std::string(kLena) +
          R"(","fact":{"id":"5d6e7f80-1a2b-4c3d-8e9f-0a1b2c3d4e5f","lesson":{"session_id":"live-7f3a"},)"
          R"("kind":"participation","reason":"manual","from":"2026-01-01T08:00:00.000Z","to":null},)"
          R"("ends_at":")" +
          ends_at + R"(","idle":null,"off":[]}})"));
}

// The alive mark in lessons.json; none when the file does not read.
std::optional<records::Alive> saved_alive() {
  auto saved = json::from_text<records::Saved>(read_or_empty(kLessonsFile));
  if (!saved) return std::nullopt;
  return saved->alive;
}

// The facts without record in ACCOUNT's logbook, as compact JSON.
std::vector<std::string> no_record_facts(std::string_view account) {
  std::vector<std::string> out;
  for (const std::string& line :
       testing::lines_of(read_or_empty(std::string(kLogbookDir) + "\\" + std::string(account) + ".jsonl"))) {
    auto value = json::parse(line);
    const json::Value* fact = value ? value->find("fact") : nullptr;
    const json::Value* kind = fact != nullptr ? fact->find("kind") : nullptr;
    if (kind != nullptr && kind->as_string() != nullptr && *kind->as_string() == "no_record")
      out.push_back(json::to_string(*fact));
  }
  return out;
}

TEST(ServiceStart, AKilledServiceStartedWithoutTheSystemLogRecordsOneClearedGapAndKeepsTheParticipation) {
  testing::TempRoot root;
  testing::install_program(VANTORO_SERVICE_EXE, kInstalledService);
  save_device_tokens({{std::string(kLena), std::string(64, 'a')}, {std::string(kMax), std::string(64, 'b')}});
  write_running_lesson();

  auto service = start_service();
  ASSERT_TRUE(service->ready());
  service->kill();
  EXPECT_EQ(no_record_facts(kLena), std::vector<std::string>{});

  std::filesystem::remove_all(root.system_log());
  service = start_service();
  ASSERT_TRUE(service->ready());
  for (const std::string_view account : {kLena, kMax}) {
    const auto facts = no_record_facts(account);
    ASSERT_EQ(facts.size(), 1u) << account;
    auto fact = json::parse(facts.front());
    ASSERT_TRUE(fact);
    EXPECT_EQ(*fact->find("reason")->as_string(), "log_cleared");
    EXPECT_NE(fact->find("to")->as_string(), nullptr) << "closed";
  }
  auto saved = json::from_text<records::Saved>(read_or_empty(kLessonsFile));
  ASSERT_TRUE(saved) << saved.message();
  ASSERT_TRUE(saved->current);
  EXPECT_EQ(saved->current->fact.id, "5d6e7f80-1a2b-4c3d-8e9f-0a1b2c3d4e5f");
}

// A lesson in which nothing happens still moves the alive mark on, so that a killed service's next start
// counts only the time since the last mark as without record, not the whole quiet stretch before it.
TEST(ServiceStart, AKilledServiceLosesOnlyTheTimeSinceItsLastAliveMarkOfAQuietLesson) {
  testing::TempRoot root;
  testing::install_program(VANTORO_SERVICE_EXE, kInstalledService);
  save_device_tokens({{std::string(kLena), std::string(64, 'a')}});
  write_running_lesson();
  constexpr std::string_view kQuick = R"({"eventlog_retry_ms":1,"timer_cycle_ms":20,"alive_refresh_ms":200})";

  auto service = start_service(kQuick);
  ASSERT_TRUE(service->ready());
  const auto started = saved_alive();
  ASSERT_TRUE(started);
  // Several refreshes later: the mark follows the running service, nothing else changes.
  ASSERT_TRUE(testing::eventually([&] {
    const auto alive = saved_alive();
    return alive && alive->at >= started->at + 2s;
  }));
  const auto last = saved_alive();
  service->kill();

  std::filesystem::remove_all(root.system_log());
  service = start_service(kQuick);
  ASSERT_TRUE(service->ready());
  const auto facts = no_record_facts(kLena);
  ASSERT_EQ(facts.size(), 1u);
  auto fact = json::parse(facts.front());
  ASSERT_TRUE(fact);
  EXPECT_EQ(*fact->find("reason")->as_string(), "log_cleared");
  const auto from = time::parse_timestamp(*fact->find("from")->as_string());
  ASSERT_TRUE(from);
  // Trusted time runs on the tick count from the start's system time: a few milliseconds apart at most.
  EXPECT_GE(*from, last->at - 500ms) << "the span without record starts at the last mark before the kill";
}

// The boot identity comes from the running system, not from the machine hive's file: a hive that does not
// read must not make a restart in the same boot look like a new boot, whose start waits through the event
// log's retries for records of a start that never comes.
TEST(ServiceStart, AMachineHiveThatDoesNotReadLeavesTheBootAsItWas) {
  testing::TempRoot root;
  testing::install_program(VANTORO_SERVICE_EXE, kInstalledService);
  auto service = start_service();
  ASSERT_TRUE(service->ready());
  const auto first = saved_alive();
  ASSERT_TRUE(first);
  ASSERT_FALSE(first->boot.empty());
  service->kill();

  const std::string hive = platform::registry_host_dir() + "/HKLM.json";
  ASSERT_TRUE(platform::create_directories(platform::windows_path_of(platform::registry_host_dir())));
  ASSERT_TRUE(platform::write_file(platform::windows_path_of(hive), R"({"name":"","subkeys":[tru)"));
  service = start_service();
  ASSERT_TRUE(service->ready());
  const auto second = saved_alive();
  ASSERT_TRUE(second);
  EXPECT_GT(second->at, first->at);
  EXPECT_EQ(second->boot, first->boot);
}

}  // namespace
}  // namespace vantoro::service
