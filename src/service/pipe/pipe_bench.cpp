// What the pipe costs, measured against the floor of this machine. Each figure is the median of seven rounds
// taken side by side in one run:
// - Ping from 64 client processes at once, each connecting anew for each of its 100 requests: p50, p99 (with
//   the range of the rounds) and the server's processor time per request, for the service and for two line
//   servers written as baselines (one thread per connection; one thread with one epoll set), with the
//   service's ratios to both, of the medians and (p99) within each round; the same from 64 copies of the
//   desktop app's image (vantoro.exe beside the service), in turns with the other peers' in each start of the
//   service, with the app's p99 against theirs and the epoll server's; with VANTORO_BENCH_BASELINE_SERVICE
//   naming another build's service program (a path of this machine) all of it also for that one, in turns
//   with this build's, and the ratios between the two;
// - GetWebRules from the bridge's path (vantoro-bridge.exe beside the service, started by chrome.exe) against
//   Ping from another process, one request after the other, p50 and processor time per request, with the
//   range of the rounds' p50 ratios; with the baseline service also for that one, in turns.
// The load average while measuring is reported with them: figures from a busy machine are not comparable.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "platform/pipe.h"
#include "platform/process.h"
#include "service/runtime/settings.h"
#include "testing/programs.h"
#include "testing/standalone_service.h"
#include "testing/temp_root.h"

namespace vantoro::service {
namespace {

using namespace std::chrono_literals;
using Nanos = std::chrono::nanoseconds;

constexpr int kClients = 64;
constexpr int kRequestsPerClient = 100;
constexpr int kSequentialRequests = 500;
constexpr int kRounds = 7;
constexpr const char* kBaselineServiceVariable = "VANTORO_BENCH_BASELINE_SERVICE";
constexpr std::size_t kMaxReply = 1 << 20;
constexpr std::string_view kPing = "\"Ping\"";
constexpr std::string_view kGetWebRules = "\"GetWebRules\"";
constexpr std::string_view kThreadsPipe = R"(\\.\pipe\bench_threads)";
constexpr std::string_view kEpollPipe = R"(\\.\pipe\bench_epoll)";
constexpr std::string_view kServiceExe = R"(C:\Program Files\Vantoro\vantoro-service.exe)";
constexpr std::string_view kAppExe = R"(C:\Program Files\Vantoro\vantoro.exe)";
constexpr std::string_view kBridgeExe = R"(C:\Program Files\Vantoro\vantoro-bridge.exe)";
constexpr std::string_view kChromeExe = R"(C:\Program Files\Google\Chrome\chrome.exe)";
constexpr std::string_view kOtherExe = R"(C:\Users\Public\probe.exe)";

struct Figures {
  double p50_us = 0;
  double p99_us = 0;
  double cpu_us_per_request = 0;
};

double percentile_us(std::vector<Nanos> times, double share) {
  if (times.empty()) return 0;
  const auto at = static_cast<std::size_t>(share * static_cast<double>(times.size() - 1));
  std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(at), times.end());
  return static_cast<double>(times[at].count()) / 1000.0;
}

Nanos cpu_time(platform::ProcessId pid) {
  auto process = platform::Process::open(pid);
  if (!process) return Nanos(0);
  return process->cpu_time().value_or(Nanos(0));
}

double load_average() {
  std::ifstream in("/proc/loadavg");
  double one_minute = 0;
  in >> one_minute;
  return one_minute;
}

Figures median(std::vector<Figures> rounds) {
  auto middle = [&](double Figures::*member) {
    std::vector<double> values;
    for (const Figures& f : rounds) values.push_back(f.*member);
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  return {middle(&Figures::p50_us), middle(&Figures::p99_us), middle(&Figures::cpu_us_per_request)};
}

// One exchange as a client sees it: connect, send the line, read the reply line.
bool exchange(std::string_view pipe, std::string_view line) {
  auto connection = platform::connect_pipe(pipe);
  if (!connection) return false;
  if (!connection->write_all(std::string(line) + "\n")) return false;
  auto reply = connection->read_line(kMaxReply);
  return reply.ok() && !reply->empty();
}

// The exchange times a "repeat" run of the probe printed, one a line.
std::vector<Nanos> printed_times(const std::string& output) {
  std::vector<Nanos> times;
  std::istringstream lines(output);
  for (long long ns = 0; lines >> ns;) times.emplace_back(ns);
  return times;
}

// Ping from kClients processes at once (the program CLIENT, a Windows path) against the server at PIPE
// (process SERVER). Processes, not threads: the service lets one process hold only a few connections at once.
Figures concurrent_pings(const std::string& client, std::string_view pipe, platform::ProcessId server,
                         std::string_view name, benchmark::State& state) {
  std::vector<std::vector<Nanos>> times(kClients);
  std::atomic<int> failures = 0;
  std::barrier start(kClients + 1);
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      start.arrive_and_wait();
      auto run = platform::run_program(client, {client, "repeat", std::string(pipe), std::string(kPing),
                                                std::to_string(kRequestsPerClient)});
      if (run && run->exit_code == 0) times[c] = printed_times(run->output);
      failures += kRequestsPerClient - static_cast<int>(times[c].size());
    });
  }
  const Nanos cpu_before = cpu_time(server);
  start.arrive_and_wait();
  for (std::thread& thread : clients) thread.join();
  const Nanos cpu = cpu_time(server) - cpu_before;
  // A request without a reply would make every figure meaningless.
  state.counters[std::string(name) + "_failures"] += failures.load();
  std::vector<Nanos> all;
  for (const auto& one : times) all.insert(all.end(), one.begin(), one.end());
  return {
      percentile_us(all, 0.5), percentile_us(all, 0.99),
      static_cast<double>(cpu.count()) / 1000.0 / static_cast<double>(std::max<std::size_t>(all.size(), 1))};
}

// LINE sent kSequentialRequests times by the program CLIENT (a Windows path), started through the chain
// STARTERS (outermost first).
Figures sequential(const std::vector<std::string>& chain, std::string_view line, platform::ProcessId server,
                   benchmark::State& state) {
  std::vector<std::string> args;
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) args.insert(args.end(), {chain[i], "spawn"});
  args.insert(args.end(), {chain.back(), "repeat", std::string(kServicePipeName), std::string(line),
                           std::to_string(kSequentialRequests)});
  const Nanos cpu_before = cpu_time(server);
  auto run = platform::run_program(args.front(), args);
  const Nanos cpu = cpu_time(server) - cpu_before;
  if (!run || run->exit_code != 0) {
    state.SkipWithError("the client chain failed");
    return {};
  }
  const std::vector<Nanos> times = printed_times(run->output);
  return {percentile_us(times, 0.5), percentile_us(times, 0.99),
          static_cast<double>(cpu.count()) / 1000.0 / static_cast<double>(kSequentialRequests)};
}

// A baseline line server, running until the end of the benchmark.
class LineServer {
 public:
  LineServer(std::string_view mode, std::string_view pipe) {
    const std::string exe = platform::windows_path_of(VANTORO_LINE_SERVER);
    auto pid = platform::start_program(exe, {exe, std::string(mode), std::string(pipe)});
    if (!pid) return;
    pid_ = *pid;
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         std::chrono::steady_clock::now() < deadline;) {
      if (exchange(pipe, kPing)) return;
      std::this_thread::sleep_for(5ms);
    }
  }
  ~LineServer() {
    if (auto process = platform::Process::open(pid_)) (void)process->terminate(1);
    (void)platform::wait_for_child(pid_);
  }
  platform::ProcessId pid() const { return pid_; }

 private:
  platform::ProcessId pid_ = 0;
};

void set_figures(benchmark::State& state, std::string_view name, const std::vector<Figures>& rounds) {
  const Figures f = median(rounds);
  state.counters[std::string(name) + "_p50_us"] = f.p50_us;
  state.counters[std::string(name) + "_p99_us"] = f.p99_us;
  state.counters[std::string(name) + "_cpu_us"] = f.cpu_us_per_request;
  const auto [low, high] = std::minmax_element(
      rounds.begin(), rounds.end(), [](const Figures& a, const Figures& b) { return a.p99_us < b.p99_us; });
  state.counters[std::string(name) + "_p99_min_us"] = low->p99_us;
  state.counters[std::string(name) + "_p99_max_us"] = high->p99_us;
}

// The ratio of A's p99 to B's taken within each round, where both met the same load: its median and range.
void set_round_ratios(benchmark::State& state, std::string_view name, const std::vector<Figures>& a,
                      const std::vector<Figures>& b) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) ratios.push_back(a[i].p99_us / b[i].p99_us);
  if (ratios.empty()) return;
  std::sort(ratios.begin(), ratios.end());
  state.counters[std::string(name) + "_rounds_median"] = ratios[ratios.size() / 2];
  state.counters[std::string(name) + "_rounds_min"] = ratios.front();
  state.counters[std::string(name) + "_rounds_max"] = ratios.back();
}

// The Ping figures of one service in one round: from other peers and from the desktop app's image.
struct ServiceRound {
  Figures other;
  Figures app;
};

// The service program HOST_EXE installed in the service's place, started, pinged by kClients processes of
// the program OTHER at once and by as many of the program APP (which goes first changes with APP_FIRST), and
// ended: builds measured in turns have the pipe name and the system root to themselves in their turn.
std::optional<ServiceRound> pings_against_service(const std::string& host_exe, const std::string& other,
                                                  const std::string& app, bool app_first,
                                                  std::string_view name, benchmark::State& state) {
  const std::string service_exe = vantoro::testing::install_program(host_exe, kServiceExe);
  vantoro::testing::StandaloneService service(platform::host_path(service_exe).value_or(service_exe),
                                              kServicePipeName);
  if (!service.ready()) return std::nullopt;
  const std::string app_name = std::string(name) + "_app";
  ServiceRound round;
  for (int turn = 0; turn < 2; ++turn) {
    if ((turn == 0) == app_first) {
      round.app = concurrent_pings(app, kServicePipeName, *service.pid(), app_name, state);
    } else {
      round.other = concurrent_pings(other, kServicePipeName, *service.pid(), name, state);
    }
  }
  return round;
}

std::vector<Figures> others_of(const std::vector<ServiceRound>& rounds) {
  std::vector<Figures> figures;
  for (const ServiceRound& round : rounds) figures.push_back(round.other);
  return figures;
}

std::vector<Figures> apps_of(const std::vector<ServiceRound>& rounds) {
  std::vector<Figures> figures;
  for (const ServiceRound& round : rounds) figures.push_back(round.app);
  return figures;
}

// The figures of one build's service (named NAME) against the epoll server's: the other peers' as NAME, the
// app's as NAME_app, and the app's p99 against both, of the medians and within each round.
void set_service_figures(benchmark::State& state, const std::string& name,
                         const std::vector<ServiceRound>& rounds, const std::vector<Figures>& epoll_rounds) {
  const std::vector<Figures> others = others_of(rounds), apps = apps_of(rounds);
  const Figures o = median(others), a = median(apps), e = median(epoll_rounds);
  set_figures(state, name, others);
  set_figures(state, name + "_app", apps);
  state.counters[name + "_app_p99_vs_other"] = a.p99_us / o.p99_us;
  state.counters[name + "_app_p99_vs_epoll"] = a.p99_us / e.p99_us;
  set_round_ratios(state, name + "_app_p99_vs_other", apps, others);
  set_round_ratios(state, name + "_app_p99_vs_epoll", apps, epoll_rounds);
}

void BM_PingWith64ClientsAgainstTheFloor(benchmark::State& state) {
  vantoro::testing::TempRoot root;
  const std::string client = vantoro::testing::install_program(VANTORO_PROBE, kOtherExe);
  const std::string app = vantoro::testing::install_program(VANTORO_PROBE, kAppExe);
  const char* baseline = std::getenv(kBaselineServiceVariable);
  const bool with_baseline = baseline != nullptr && *baseline != '\0';
  LineServer threads("threads", kThreadsPipe);
  LineServer epoll("epoll", kEpollPipe);
  if (threads.pid() == 0 || epoll.pid() == 0) {
    state.SkipWithError("a line server did not start");
    return;
  }
  std::vector<ServiceRound> this_build_rounds, baseline_build_rounds;
  std::vector<Figures> threads_rounds, epoll_rounds;
  double load = 0;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      threads_rounds.push_back(concurrent_pings(client, kThreadsPipe, threads.pid(), "threads", state));
      epoll_rounds.push_back(concurrent_pings(client, kEpollPipe, epoll.pid(), "epoll", state));
      // Which build goes first changes from round to round, and which peer within a build's turn every
      // second round.
      const bool app_first = round % 4 >= 2;
      for (int turn = 0; turn < 2; ++turn) {
        const bool this_build = (turn == 0) == (round % 2 == 0);
        if (!this_build && !with_baseline) continue;
        auto figures =
            this_build ? pings_against_service(VANTORO_SERVICE_EXE, client, app, app_first, "service", state)
                       : pings_against_service(baseline, client, app, app_first, "baseline", state);
        if (!figures) {
          state.SkipWithError("a service did not start");
          return;
        }
        (this_build ? this_build_rounds : baseline_build_rounds).push_back(*figures);
      }
      load = std::max(load, load_average());
    }
  }
  const std::vector<Figures> service_rounds = others_of(this_build_rounds);
  const std::vector<Figures> baseline_rounds = others_of(baseline_build_rounds);
  const Figures s = median(service_rounds), t = median(threads_rounds), e = median(epoll_rounds);
  set_service_figures(state, "service", this_build_rounds, epoll_rounds);
  set_figures(state, "threads", threads_rounds);
  set_figures(state, "epoll", epoll_rounds);
  state.counters["p99_vs_epoll"] = s.p99_us / e.p99_us;
  state.counters["cpu_vs_epoll"] = s.cpu_us_per_request / e.cpu_us_per_request;
  state.counters["p99_vs_threads"] = s.p99_us / t.p99_us;
  state.counters["cpu_vs_threads"] = s.cpu_us_per_request / t.cpu_us_per_request;
  set_round_ratios(state, "p99_vs_epoll", service_rounds, epoll_rounds);
  if (with_baseline) {
    set_round_ratios(state, "p99_vs_baseline", service_rounds, baseline_rounds);
    set_round_ratios(state, "baseline_p99_vs_epoll", baseline_rounds, epoll_rounds);
    set_round_ratios(state, "app_p99_vs_baseline_app", apps_of(this_build_rounds),
                     apps_of(baseline_build_rounds));
    const Figures b = median(baseline_rounds);
    set_service_figures(state, "baseline", baseline_build_rounds, epoll_rounds);
    state.counters["baseline_p99_vs_epoll"] = b.p99_us / e.p99_us;
    state.counters["p99_vs_baseline"] = s.p99_us / b.p99_us;
    state.counters["cpu_vs_baseline"] = s.cpu_us_per_request / b.cpu_us_per_request;
  }
  state.counters["loadavg_1min"] = load;
}
BENCHMARK(BM_PingWith64ClientsAgainstTheFloor)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// GetWebRules from the bridge's path and Ping from another process, the rounds of one build's service.
struct RulesRounds {
  std::vector<Figures> bridge;
  std::vector<Figures> ping;
};

// The service program HOST_EXE installed in the service's place and started, GetWebRules sent through the
// chain BRIDGE_CHAIN and Ping by the program OTHER in turn (which goes first changes with BRIDGE_FIRST), then
// ended. False when the service did not start.
bool rules_against_service(const std::string& host_exe, const std::vector<std::string>& bridge_chain,
                           const std::string& other, bool bridge_first, RulesRounds& rounds,
                           benchmark::State& state) {
  const std::string service_exe = vantoro::testing::install_program(host_exe, kServiceExe);
  vantoro::testing::StandaloneService service(platform::host_path(service_exe).value_or(service_exe),
                                              kServicePipeName);
  if (!service.ready()) return false;
  for (int turn = 0; turn < 2; ++turn) {
    if ((turn == 0) == bridge_first) {
      rounds.bridge.push_back(sequential(bridge_chain, kGetWebRules, *service.pid(), state));
    } else {
      rounds.ping.push_back(sequential({other}, kPing, *service.pid(), state));
    }
  }
  return true;
}

// One build's figures (its counters start with PREFIX): the bridge's GetWebRules p50 against the Ping's, of
// the medians and with the range of the ratios within each round.
void set_rules_figures(benchmark::State& state, const std::string& prefix, const RulesRounds& rounds) {
  const Figures b = median(rounds.bridge), p = median(rounds.ping);
  set_figures(state, prefix + "bridge_rules", rounds.bridge);
  set_figures(state, prefix + "other_ping", rounds.ping);
  state.counters[prefix + "p50_ratio"] = b.p50_us / p.p50_us;
  std::vector<double> round_ratios;
  for (std::size_t i = 0; i < rounds.bridge.size() && i < rounds.ping.size(); ++i)
    round_ratios.push_back(rounds.bridge[i].p50_us / rounds.ping[i].p50_us);
  if (!round_ratios.empty()) {
    state.counters[prefix + "p50_ratio_min"] = *std::min_element(round_ratios.begin(), round_ratios.end());
    state.counters[prefix + "p50_ratio_max"] = *std::max_element(round_ratios.begin(), round_ratios.end());
  }
  state.counters[prefix + "cpu_ratio"] = b.cpu_us_per_request / std::max(p.cpu_us_per_request, 0.001);
}

void BM_GetWebRulesFromTheBridgeAgainstPing(benchmark::State& state) {
  vantoro::testing::TempRoot root;
  const std::string bridge = vantoro::testing::install_program(VANTORO_PROBE, kBridgeExe);
  const std::string chrome = vantoro::testing::install_program(VANTORO_PROBE, kChromeExe);
  const std::string other = vantoro::testing::install_program(VANTORO_PROBE, kOtherExe);
  const char* baseline = std::getenv(kBaselineServiceVariable);
  const bool with_baseline = baseline != nullptr && *baseline != '\0';
  RulesRounds this_build, baseline_build;
  double load = 0;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      // Which build goes first changes from round to round, and which request within a build's turn every
      // second round.
      const bool bridge_first = round % 4 < 2;
      for (int turn = 0; turn < 2; ++turn) {
        const bool is_this_build = (turn == 0) == (round % 2 == 0);
        if (!is_this_build && !with_baseline) continue;
        if (!rules_against_service(is_this_build ? VANTORO_SERVICE_EXE : baseline, {chrome, bridge}, other,
                                   bridge_first, is_this_build ? this_build : baseline_build, state)) {
          state.SkipWithError("a service did not start");
          return;
        }
      }
      load = std::max(load, load_average());
    }
  }
  set_rules_figures(state, "", this_build);
  if (with_baseline) set_rules_figures(state, "baseline_", baseline_build);
  state.counters["loadavg_1min"] = load;
}
BENCHMARK(BM_GetWebRulesFromTheBridgeAgainstPing)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace vantoro::service
