#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vantoro::service {

// One process of a snapshot: its lower-case executable file name, its id and its parent's id.
struct ProcessEntry {
  std::string exe;
  std::uint32_t pid = 0;
  std::uint32_t parent_pid = 0;
  bool operator==(const ProcessEntry&) const = default;
};

// The folder of the running service executable (a Windows path); none when it cannot be told.
std::optional<std::string> install_dir();
// install_dir joined with NAME.
std::optional<std::string> path_beside_exe(std::string_view name);

// True when process PID runs the file NAME from the folder SERVICE_DIR (letter case ignored).
bool process_image_is(std::uint32_t pid, std::string_view name,
                      const std::optional<std::string>& service_dir);
bool process_image_is(std::uint32_t pid, std::string_view name);

std::vector<ProcessEntry> snapshot_processes();
std::set<std::string> running_exe_set();
// The processes of ENTRIES that run vantoro.exe from the service's folder, in snapshot order.
std::vector<std::uint32_t> running_ui_pids(const std::vector<ProcessEntry>& entries);

}  // namespace vantoro::service
