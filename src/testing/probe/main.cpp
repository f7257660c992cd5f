// A helper program for tests. Copied under other names (vantoro.exe, cmd.exe, chrome.exe, ...) it stands in
// for those programs in process chains, since the system names a process by its image file.
//
// clang-format off
//   probe sleep                          waits until it is ended from outside
//   probe spawn <program> [args...]      starts <program> (a Windows path) as its child and ends with its
//                                        exit code
//   probe request <pipe> <line>          sends <line> over the pipe and prints the reply line
//   probe repeat <pipe> <line> <count>   sends <line> <count> times, one connection each, and prints each
//                                        exchange's time in nanoseconds, one a line
//   probe pace <pipe> <line> <count> <every_ms> <limit_ms>
//                                        sends <line> <count> times, one connection each, starting one every
//                                        <every_ms>; prints each exchange's time in nanoseconds, or -1 when no
//                                        reply came within <limit_ms>, one a line
//   probe keep-pacing <pipe> <line> <every_ms> <limit_ms> <note>
//                                        as pace, without end: writes the times so far to the host file
//                                        <note> after every exchange, until it is ended from outside
//   probe trickle <pipe> <count> <every_ms> <note> reopen|keep
//                                        opens <count> connections to the pipe, sends each a blank every
//                                        <every_ms> without ever ending the line, with "reopen" opens a new one
//                                        for each the server closes, writes "<open> <opened>" (held now, opened
//                                        in all) to the host file <note> after every round and waits until it
//                                        is ended from outside
//   probe flood <pipe> <line> <count> <every_ms> <note>
//                                        as trickle with "reopen", but each connection sends <line> and a line
//                                        end at once and never reads the reply; a closed one is found by the
//                                        blank that can no longer be written
//   probe overlap <pipe> <count> <line> <last> <note>
//                                        sends <line> on <count> connections at once and then <last> on one
//                                        more, without waiting for a reply in between; writes the reply to
//                                        <last> ("-" for none) to the host file <note>, then prints it and the
//                                        replies to the <count> lines, one a line
//   probe exit <code>                    ends at once with <code>
//   probe serve <pipe>                   claims the pipe and answers every line with "echo:" and the line
//   probe hold-connections <socket> <count> <note>
//                                        connects <count> times to the Unix socket at the host path <socket>,
//                                        sends nothing, writes how many connected to the host file <note>
//                                        and waits until it is ended from outside
//   probe hold-lock <file> <note>        tries an exclusive flock on the host file <file>, writes "locked" or
//                                        "refused" to <note> and waits until it is ended from outside
//
// With VANTORO_PROBE_RECORD naming a file (a path of this machine), the probe only writes its arguments there
// as a JSON array of texts, whatever they are, and ends with 0: so a test sees exactly how a program it
// stands for was started.
// clang-format on
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/pipe.h"
#include "platform/process.h"
#include "shared/json/json.h"

namespace {

constexpr std::size_t kMaxReply = 1 << 20;
constexpr const char* kRecordVariable = "VANTORO_PROBE_RECORD";

// Written beside the file and renamed into place, so a reader never sees half of it.
bool write_whole(const std::string& path, const std::string& text) {
  const std::string partial = path + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) return false;
  }
  std::error_code error;
  std::filesystem::rename(partial, path, error);
  return !error;
}

int record(const std::string& path, const std::vector<std::string>& args) {
  return write_whole(path, vantoro::json::to_string(args)) ? 0 : 1;
}

int request(const std::string& pipe, const std::string& line) {
  auto connection = vantoro::platform::connect_pipe(pipe);
  if (!connection) {
    std::fprintf(stderr, "%s\n", connection.message().c_str());
    return 1;
  }
  if (auto written = connection->write_all(line + "\n"); !written) {
    std::fprintf(stderr, "%s\n", written.message().c_str());
    return 1;
  }
  auto reply = connection->read_line(kMaxReply);
  if (!reply) {
    std::fprintf(stderr, "%s\n", reply.message().c_str());
    return 1;
  }
  std::fwrite(reply->data(), 1, reply->size(), stdout);
  return 0;
}

int repeat(const std::string& pipe, const std::string& line, int count) {
  std::string times;
  for (int i = 0; i < count; ++i) {
    const auto start = std::chrono::steady_clock::now();
    auto connection = vantoro::platform::connect_pipe(pipe);
    if (!connection || !connection->write_all(line + "\n") || !connection->read_line(kMaxReply)) return 1;
    const auto took = std::chrono::steady_clock::now() - start;
    times += std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(took).count()) + "\n";
  }
  std::fwrite(times.data(), 1, times.size(), stdout);
  return 0;
}

// One exchange of LINE on a connection of its own: its time in nanoseconds, or -1 when no reply came within
// LIMIT; and a line end.
std::string timed_exchange(const std::string& pipe, const std::string& line,
                           std::chrono::milliseconds limit) {
  const auto start = std::chrono::steady_clock::now();
  auto connection = vantoro::platform::connect_pipe(pipe);
  const bool answered = connection && connection->write_all(line + "\n") &&
                        connection->read_line(kMaxReply, limit).value_or("").ends_with("\n");
  const auto took = std::chrono::steady_clock::now() - start;
  return (answered ? std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(took).count())
                   : "-1") +
         "\n";
}

int pace(const std::string& pipe, const std::string& line, int count, std::chrono::milliseconds every,
         std::chrono::milliseconds limit) {
  std::string times;
  auto next = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    std::this_thread::sleep_until(next);
    next += every;
    times += timed_exchange(pipe, line, limit);
  }
  std::fwrite(times.data(), 1, times.size(), stdout);
  return 0;
}

[[noreturn]] void keep_pacing(const std::string& pipe, const std::string& line,
                              std::chrono::milliseconds every, std::chrono::milliseconds limit,
                              const std::string& note_path) {
  std::string times;
  for (auto next = std::chrono::steady_clock::now();; next += every) {
    std::this_thread::sleep_until(next);
    times += timed_exchange(pipe, line, limit);
    (void)write_whole(note_path, times);
  }
}

// Trickles blanks on COUNT connections; with a LINE, each sends it whole first and never reads its reply.
[[noreturn]] void hold_open(const std::string& pipe, std::size_t count, std::chrono::milliseconds every,
                            const std::string& note_path, bool reopen, const std::string& line) {
  std::vector<std::optional<vantoro::platform::PipeConnection>> held(count);
  std::uint64_t opened = 0;
  for (bool first = true;; first = false) {
    std::size_t open = 0;
    for (auto& connection : held) {
      char byte;
      // Without a line the server never writes to them: a readable end is a closed one.
      if (connection && ((line.empty() &&
                          connection->read_some({&byte, 1}, std::chrono::milliseconds(0)).value_or(1) == 0) ||
                         !connection->write_all(" "))) {
        connection.reset();
      }
      if (!connection && (first || reopen)) {
        auto again = vantoro::platform::connect_pipe(pipe);
        if (!again) continue;
        connection.emplace(std::move(*again));
        ++opened;
        (void)connection->write_all(line.empty() ? " " : line + "\n");
      }
      if (connection) ++open;
    }
    (void)write_whole(note_path, std::to_string(open) + " " + std::to_string(opened));
    std::this_thread::sleep_for(every);
  }
}

// The reply line of CONNECTION, "-" and a line end when it closed without one.
std::string reply_or_dash(vantoro::platform::PipeConnection& connection) {
  auto reply = connection.read_line(kMaxReply);
  return reply && reply->ends_with("\n") ? *reply : "-\n";
}

int overlap(const std::string& pipe, std::size_t count, const std::string& line, const std::string& last,
            const std::string& note_path) {
  std::vector<vantoro::platform::PipeConnection> open;
  for (std::size_t i = 0; i <= count; ++i) {
    auto connection = vantoro::platform::connect_pipe(pipe);
    if (!connection || !connection->write_all((i < count ? line : last) + "\n")) return 1;
    open.push_back(std::move(*connection));
  }
  std::string replies = reply_or_dash(open.back());
  if (!write_whole(note_path, replies)) return 1;
  open.pop_back();
  for (auto& connection : open) replies += reply_or_dash(connection);
  std::fwrite(replies.data(), 1, replies.size(), stdout);
  return 0;
}

int serve(const std::string& pipe) {
  auto server = vantoro::platform::PipeServer::create_first_instance(pipe);
  if (!server) {
    std::fprintf(stderr, "%s\n", server.message().c_str());
    return 1;
  }
  for (;;) {
    auto connection = server->accept();
    if (!connection || !*connection) return 1;
    auto line = (*connection)->read_line(kMaxReply);
    if (line) (void)(*connection)->write_all("echo:" + *line);
  }
}

int spawn(const std::vector<std::string>& args) {
  auto pid = vantoro::platform::start_program(args[0], args);
  if (!pid) {
    std::fprintf(stderr, "%s\n", pid.message().c_str());
    return 1;
  }
  auto code = vantoro::platform::wait_for_child(*pid);
  return code ? *code : 1;
}

[[noreturn]] void wait_for_end() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

void note(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

std::chrono::milliseconds millis(const std::string& text) {
  return std::chrono::milliseconds(std::atoll(text.c_str()));
}

[[noreturn]] void hold_connections(const std::string& socket_path, int count, const std::string& note_path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  int connected = 0;
  for (int i = 0; i < count; ++i) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
      ++connected;
  }
  note(note_path, std::to_string(connected));
  wait_for_end();
}

[[noreturn]] void hold_lock(const std::string& path, const std::string& note_path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  note(note_path, fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? "locked" : "refused");
  wait_for_end();
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (const char* record_path = std::getenv(kRecordVariable);
      record_path != nullptr && *record_path != '\0') {
    return record(record_path, args);
  }
  if (args.size() == 1 && args[0] == "sleep") wait_for_end();
  if (args.size() == 4 && args[0] == "hold-connections")
    hold_connections(args[1], std::atoi(args[2].c_str()), args[3]);
  if (args.size() == 3 && args[0] == "hold-lock") hold_lock(args[1], args[2]);
  if (args.size() >= 2 && args[0] == "spawn") return spawn({args.begin() + 1, args.end()});
  if (args.size() == 3 && args[0] == "request") return request(args[1], args[2]);
  if (args.size() == 2 && args[0] == "serve") return serve(args[1]);
  if (args.size() == 4 && args[0] == "repeat") return repeat(args[1], args[2], std::atoi(args[3].c_str()));
  if (args.size() == 6 && args[0] == "pace")
    return pace(args[1], args[2], std::atoi(args[3].c_str()), millis(args[4]), millis(args[5]));
  if (args.size() == 6 && args[0] == "keep-pacing")
    keep_pacing(args[1], args[2], millis(args[3]), millis(args[4]), args[5]);
  if (args.size() == 6 && args[0] == "trickle")
    hold_open(args[1], static_cast<std::size_t>(std::atoll(args[2].c_str())), millis(args[3]), args[4],
              args[5] == "reopen", "");
  if (args.size() == 6 && args[0] == "flood")
    hold_open(args[1], static_cast<std::size_t>(std::atoll(args[3].c_str())), millis(args[4]), args[5], true,
              args[2]);
  if (args.size() == 6 && args[0] == "overlap")
    return overlap(args[1], static_cast<std::size_t>(std::atoll(args[2].c_str())), args[3], args[4], args[5]);
  if (args.size() == 2 && args[0] == "exit") return std::atoi(args[1].c_str());
  std::fprintf(
      stderr,
      "usage: probe sleep | spawn <program> [args...] | request <pipe> <line> | repeat <pipe> <line> "
      "<count> | pace <pipe> <line> <count> <every_ms> <limit_ms> | keep-pacing <pipe> <line> <every_ms> "
      "<limit_ms> <note> | trickle <pipe> <count> <every_ms> <note> "
      "| flood <pipe> <line> <count> <every_ms> <note> | overlap <pipe> <count> <line> <last> <note> | serve "
      "<pipe> | hold-connections <socket> <count> "
      "<note> | hold-lock <file> <note> | exit "
      "<code>\n");
  return 2;
}
