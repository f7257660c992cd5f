#include "platform/linux/proc_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <fstream>
#include <sstream>
#include <string_view>

#include "platform/linux/fd.h"

namespace vantoro::platform::linux_impl {

namespace {

constexpr std::string_view kDeletedMark = " (deleted)";
// A stat file is a few hundred bytes: one read takes it whole. One beyond the limit is not what we read.
constexpr std::size_t kProcReadChunk = 2048;
constexpr std::size_t kMaxProcText = 64 * 1024;
// Fields of /proc/<pid>/stat after the command name: state is field 3, so the parent (field 4) is index 1 and
// the user and kernel times (fields 14 and 15) indexes 11 and 12, the start time (field 22) index 19.
constexpr std::size_t kParentIndex = 1;
constexpr std::size_t kUserTimeIndex = 11;
constexpr std::size_t kKernelTimeIndex = 12;
constexpr std::size_t kStartTimeIndex = 19;

std::string proc_path(std::uint32_t pid, std::string_view leaf) {
  return "/proc/" + std::to_string(pid) + "/" + std::string(leaf);
}

template <class T>
bool parse_number(std::string_view text, T& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// The text of a small file of /proc without its last line feed: one open, usually one read. The kernel makes
// such a file whole at the first read, so a short read that ends the text with a line feed needs no second
// read to see the end (the text itself may hold line feeds: a command name can).
std::optional<std::string> read_proc_text(const std::string& path) {
  const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  std::string text;
  char buffer[kProcReadChunk];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || text.size() + static_cast<std::size_t>(n) > kMaxProcText) return std::nullopt;
    text.append(buffer, static_cast<std::size_t>(n));
    const bool whole = n == 0 || (static_cast<std::size_t>(n) < sizeof buffer && text.ends_with('\n'));
    if (!whole) continue;
    if (text.ends_with('\n')) text.pop_back();
    return text;
  }
}

}  // namespace

std::optional<ProcStat> read_proc_stat(std::uint32_t pid) {
  const auto text = read_proc_text(proc_path(pid, "stat"));
  if (!text) return std::nullopt;
  const std::string& line = *text;
  // The command name stands in parentheses and may itself hold ")" or blanks: it ends at the last ")".
  const std::size_t open = line.find('(');
  const std::size_t close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  ProcStat stat;
  stat.comm = line.substr(open + 1, close - open - 1);
  std::istringstream rest(line.substr(close + 1));
  std::string field;
  for (std::size_t index = 0; rest >> field; ++index) {
    if (index == kParentIndex && !parse_number(field, stat.parent_pid)) return std::nullopt;
    if (index == kUserTimeIndex && !parse_number(field, stat.user_ticks)) return std::nullopt;
    if (index == kKernelTimeIndex && !parse_number(field, stat.kernel_ticks)) return std::nullopt;
    if (index == kStartTimeIndex) {
      if (!parse_number(field, stat.start_ticks)) return std::nullopt;
      return stat;
    }
  }
  return std::nullopt;
}

std::optional<std::string> read_proc_exe(std::uint32_t pid) {
  const std::string link = proc_path(pid, "exe");
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return std::nullopt;
  std::string target(buffer, static_cast<std::size_t>(n));
  if (target.ends_with(kDeletedMark)) target.resize(target.size() - kDeletedMark.size());
  return target;
}

std::optional<std::uint32_t> read_effective_uid(std::uint32_t pid) {
  std::ifstream in(proc_path(pid, "status"));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with("Uid:")) continue;
    std::istringstream fields(line.substr(4));
    std::uint32_t real = 0, effective = 0;
    if (fields >> real >> effective) return effective;
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::chrono::system_clock::time_point> boot_time() {
  std::ifstream in("/proc/stat");
  std::string line;
  while (std::getline(in, line)) {
    std::int64_t seconds = 0;
    if (line.starts_with("btime ") && parse_number(std::string_view(line).substr(6), seconds)) {
      return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
    }
  }
  return std::nullopt;
}

}  // namespace vantoro::platform::linux_impl
