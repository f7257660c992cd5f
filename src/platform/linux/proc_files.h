#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

// Readers of /proc for one process id.
namespace vantoro::platform::linux_impl {

struct ProcStat {
  std::string comm;
  std::uint32_t parent_pid = 0;
  std::uint64_t start_ticks = 0;  // clock ticks after boot
  // Time spent on the processor in user and kernel mode, in clock ticks.
  std::uint64_t user_ticks = 0;
  std::uint64_t kernel_ticks = 0;
};

std::optional<ProcStat> read_proc_stat(std::uint32_t pid);
// The target of /proc/<pid>/exe, without the " (deleted)" mark of a replaced file.
std::optional<std::string> read_proc_exe(std::uint32_t pid);
std::optional<std::uint32_t> read_effective_uid(std::uint32_t pid);
std::optional<std::chrono::system_clock::time_point> boot_time();

}  // namespace vantoro::platform::linux_impl
