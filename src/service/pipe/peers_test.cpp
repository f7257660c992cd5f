/*
 * Checks verify_pipe_peer against a process table held in memory. FixtureProcesses answers the
 * three queries from a map keyed by pid, and each case builds the chain of processes leading to
 * the client and compares the resulting PipePeer. The cases cover telling the app by its folder,
 * telling the bridge by its starter with and without one cmd between, and the chains that are
 * refused.
 */
#include "service/pipe/peers.h"

#include <gtest/gtest.h>

#include <map>

namespace vantoro::service {
namespace {

// A process table: what each process runs (from the service's folder or elsewhere), who started
// it and when it was created.
class FixtureProcesses final : public ProcessQueries {
 public:
  // beside_service stands for the image lying in the service's folder; image_is matches only when
  // it is set and the name is equal byte for byte.
  struct Process {
    Process(std::string exe_name, std::uint32_t parent_pid, std::uint64_t created_at, bool beside = true,
            std::optional<std::string> user_sid = std::nullopt)
        : exe(std::move(exe_name)),
          parent(parent_pid),
          created(created_at),
          beside_service(beside),
          sid(std::move(user_sid)) {}
    std::string exe;
    std::uint32_t parent = 0;
    std::uint64_t created = 0;
    bool beside_service = true;
    std::optional<std::string> sid;
  };

  // A second add for the same pid replaces the first.
  void add(std::uint32_t pid, Process process) { processes_.insert_or_assign(pid, std::move(process)); }

  bool image_is(std::uint32_t pid, std::string_view name) override {
    auto it = processes_.find(pid);
    return it != processes_.end() && it->second.beside_service && it->second.exe == name;
  }
  std::optional<platform::ProcessEntry> entry(std::uint32_t pid) override {
    auto it = processes_.find(pid);
    if (it == processes_.end()) return std::nullopt;
    // The name is handed over as stored, so the tests write it in lower case, as the system query
    // gives it.
    return platform::ProcessEntry{it->second.exe, pid, it->second.parent, it->second.created};
  }
  // at throws for an unknown pid. verify_pipe_peer asks for a SID only after image_is has found
  // the pid, so the tables here never reach that.
  std::optional<std::string> token_user_sid(std::uint32_t pid) override { return processes_.at(pid).sid; }

 private:
  std::map<std::uint32_t, Process> processes_;
};

PipePeer bridge(std::string browser) { return {PipePeer::Bridge{std::move(browser)}}; }
const PipePeer kOther{};

TEST(PeerCheck, TellsTheAppByItsFolder) {
  FixtureProcesses processes;
  processes.add(10, {"vantoro.exe", 1, 5, true, "S-1-5-21-0-0-0-1000"});
  processes.add(11, {"vantoro.exe", 1, 5, false, "S-1-5-21-0-0-0-1000"});
  processes.add(12, {"vantoro.exe", 1, 5, true, std::nullopt});
  EXPECT_EQ(verify_pipe_peer(10, processes), (PipePeer{PipePeer::App{"S-1-5-21-0-0-0-1000"}}));
  EXPECT_EQ(verify_pipe_peer(11, processes), kOther);
  // A missing SID still gives App, with its sid left empty.
  EXPECT_EQ(verify_pipe_peer(12, processes), (PipePeer{PipePeer::App{std::nullopt}}));
  EXPECT_EQ(verify_pipe_peer(std::nullopt, processes), kOther);
  EXPECT_EQ(verify_pipe_peer(99, processes), kOther);  // gone before the check
}

TEST(PeerCheck, TellsTheBridgeByTheBrowserThatStartedIt) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint32_t, FixtureProcesses::Process>> chain;  // the bridge is pid 100
    PipePeer expected;
  };
  // The creation times decide the parent check. msedge created at 7 over a bridge created at 7
  // passes, since only a parent created later than the child is refused. chrome created at 9 over
  // a bridge created at 2 is taken for a reused id.
  const Case cases[] = {
      {"chrome directly",
       {{1, {"chrome.exe", 0, 1}}, {100, {"vantoro-bridge.exe", 1, 2}}},
       bridge("chrome.exe")},
      {"firefox through cmd",
       {{1, {"firefox.exe", 0, 1}}, {2, {"cmd.exe", 1, 2}}, {100, {"vantoro-bridge.exe", 2, 3}}},
       bridge("firefox.exe")},
      {"edge, same creation instant",
       {{1, {"msedge.exe", 0, 7}}, {100, {"vantoro-bridge.exe", 1, 7}}},
       bridge("msedge.exe")},
      {"brave", {{1, {"brave.exe", 0, 1}}, {100, {"vantoro-bridge.exe", 1, 2}}}, bridge("brave.exe")},
      {"two cmd levels",
       {{1, {"chrome.exe", 0, 1}},
        {2, {"cmd.exe", 1, 2}},
        {3, {"cmd.exe", 2, 3}},
        {100, {"vantoro-bridge.exe", 3, 4}}},
       kOther},
      {"user's prompt",
       {{1, {"explorer.exe", 0, 1}}, {2, {"cmd.exe", 1, 2}}, {100, {"vantoro-bridge.exe", 2, 3}}},
       kOther},
      {"parent id reused by a younger process",
       {{1, {"chrome.exe", 0, 9}}, {100, {"vantoro-bridge.exe", 1, 2}}},
       kOther},
      {"parent gone", {{100, {"vantoro-bridge.exe", 1, 2}}}, kOther},
      {"bridge from elsewhere",
       {{1, {"chrome.exe", 0, 1}}, {100, {"vantoro-bridge.exe", 1, 2, /*beside_service=*/false}}},
       kOther},
      {"browser names are exact",
       {{1, {"chrome.exe.bak", 0, 1}}, {100, {"vantoro-bridge.exe", 1, 2}}},
       kOther},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureProcesses processes;
    // A fresh table per case, so no process of an earlier case can be found as a parent.
    for (const auto& [pid, process] : c.chain) processes.add(pid, process);
    EXPECT_EQ(verify_pipe_peer(100, processes), c.expected);
  }
}

}  // namespace
}  // namespace vantoro::service
