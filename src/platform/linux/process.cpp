/*
 * Implements the process interface on Linux: processes are found through /proc and held through
 * pidfds. Process::open takes a pidfd, and each reader reads /proc by id, then passes its result
 * through confirm. confirm drops the result unless the pidfd still shows the process running,
 * because a freed id may already name another process. SIDs are derived from uids in both
 * directions: root maps to the local system SID, and other uids to a fixed prefix plus the number.
 */
#include "platform/process.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "platform/linux/proc_files.h"
#include "platform/os_error.h"
#include "platform/paths.h"

namespace vantoro::platform {

namespace {

constexpr std::string_view kLocalSystemSid = "S-1-5-18";
// Uid 1000 gives "S-1-5-21-0-0-0-1000"; uid_for_sid parses the number back.
constexpr std::string_view kUserSidPrefix = "S-1-5-21-0-0-0-";
constexpr std::uint32_t kRootUid = 0;

Error process_gone() { return os_error(ESRCH); }

// glibc's declarations of these two lack C linkage for C++; the system calls themselves are plain.
int pidfd_open(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
// A null siginfo and zero flags send the signal the way kill would.
int pidfd_send_signal(int fd, int signal) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, fd, signal, nullptr, 0));
}

std::string file_name_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // "/usr/bin/bash" gives "bash"; a path without a slash is returned whole.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::optional<ProcessEntry> process_entry(ProcessId pid) {
  // Id 0 is refused before any read of /proc.
  if (pid == 0) return std::nullopt;
  // The image first: should the id go to another process between the two reads, the start time read last is
  // the younger process's, and a check against an older child refuses it.
  auto exe = linux_impl::read_proc_exe(pid);
  auto stat = linux_impl::read_proc_stat(pid);
  if (!stat) return std::nullopt;
  // Kernel threads and processes we may not inspect have no readable image: their command name stands in.
  return ProcessEntry{exe ? file_name_of(*exe) : stat->comm, pid, stat->parent_pid, stat->start_ticks};
}

std::vector<ProcessEntry> snapshot_processes() {
  std::vector<ProcessEntry> entries;
  DIR* dir = ::opendir("/proc");
  if (dir == nullptr) return entries;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    ProcessId pid = 0;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
    // Only names made entirely of digits are process folders; entries such as "self" fail the
    // full-length parse and are skipped.
    if (ec != std::errc() || end != name.data() + name.size()) continue;
    // A process that ended while we looked is left out.
    if (auto found = process_entry(pid)) entries.push_back(std::move(*found));
  }
  ::closedir(dir);
  return entries;
}

Result<Process> Process::open(ProcessId pid) {
  if (pid == 0) return process_gone();
  const int fd = pidfd_open(static_cast<pid_t>(pid));
  if (fd < 0) return os_error(errno);
  return Process(pid, linux_impl::Fd(fd));
}

template <class T>
Result<T> Process::confirm(Result<T> value) const {
  // Once the process is gone its id may belong to another one: nothing read may then be trusted.
  if (!running()) return process_gone();
  return value;
}

bool Process::running() const {
  pollfd p{fd_.get(), POLLIN, 0};
  // A pidfd becomes readable when its process ends, so no event within a zero timeout means it
  // still runs; a failed poll counts as not running.
  return ::poll(&p, 1, 0) == 0;
}

Result<std::string> Process::image_path() const {
  auto exe = linux_impl::read_proc_exe(pid_);
  if (!exe) return confirm<std::string>(os_error(EACCES));
  return confirm<std::string>(windows_path_of(*exe));
}

Result<std::chrono::system_clock::time_point> Process::creation_time() const {
  using Time = std::chrono::system_clock::time_point;
  auto stat = linux_impl::read_proc_stat(pid_);
  auto boot = linux_impl::boot_time();
  const long ticks_per_second = ::sysconf(_SC_CLK_TCK);
  if (!stat || !boot || ticks_per_second <= 0) return confirm<Time>(process_gone());
  const auto since_boot =
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(
          static_cast<double>(stat->start_ticks) / static_cast<double>(ticks_per_second)));
  return confirm<Time>(*boot + since_boot);
}

Result<ProcessId> Process::parent_pid() const {
  auto stat = linux_impl::read_proc_stat(pid_);
  if (!stat) return confirm<ProcessId>(process_gone());
  return confirm<ProcessId>(stat->parent_pid);
}

Result<std::chrono::nanoseconds> Process::cpu_time() const {
  auto stat = linux_impl::read_proc_stat(pid_);
  const long ticks_per_second = ::sysconf(_SC_CLK_TCK);
  if (!stat || ticks_per_second <= 0) return confirm<std::chrono::nanoseconds>(process_gone());
  const std::uint64_t ticks = stat->user_ticks + stat->kernel_ticks;
  // Multiplying before dividing keeps sub-tick precision: 250 ticks at 100 per second give
  // 2'500'000'000 ns.
  return confirm<std::chrono::nanoseconds>(std::chrono::nanoseconds(
      static_cast<std::int64_t>(ticks * 1'000'000'000ULL / static_cast<std::uint64_t>(ticks_per_second))));
}

Result<std::string> Process::user_sid() const {
  auto uid = linux_impl::read_effective_uid(pid_);
  if (!uid) return confirm<std::string>(process_gone());
  return confirm<std::string>(sid_for_uid(*uid));
}

Status Process::terminate(std::uint32_t /*exit_code*/) const {
  // SIGKILL ends the process by signal, so the requested exit code cannot be passed on.
  if (pidfd_send_signal(fd_.get(), SIGKILL) != 0) return os_error(errno);
  return {};
}

bool Process::wait_for_exit(std::chrono::milliseconds limit) const {
  pollfd p{fd_.get(), POLLIN, 0};
  for (;;) {
    // After EINTR the poll starts again with the full limit; a readable pidfd means the process
    // has ended.
    const int n = ::poll(&p, 1, static_cast<int>(limit.count()));
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

std::string sid_for_uid(std::uint32_t uid) {
  if (uid == kRootUid) return std::string(kLocalSystemSid);
  return std::string(kUserSidPrefix) + std::to_string(uid);
}

std::optional<std::uint32_t> uid_for_sid(std::string_view sid) {
  if (sid == kLocalSystemSid) return kRootUid;
  if (!sid.starts_with(kUserSidPrefix)) return std::nullopt;
  std::string_view digits = sid.substr(kUserSidPrefix.size());
  std::uint32_t uid = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), uid);
  // Uid 0 in the prefix form is refused, so root is named only by the local system SID; empty
  // digits fail as well.
  if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty() || uid == kRootUid) {
    return std::nullopt;
  }
  return uid;
}

Result<std::string> current_executable_path() {
  auto exe = linux_impl::read_proc_exe(static_cast<std::uint32_t>(::getpid()));
  if (!exe) return os_error(errno);
  return windows_path_of(*exe);
}

ProcessId current_process_id() { return static_cast<ProcessId>(::getpid()); }

}  // namespace vantoro::platform
