#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "shared/result.h"

namespace vantoro::service {

// The folder of the running service executable (a Windows path); none when it cannot be told.
std::optional<std::string> install_dir();
// install_dir joined with NAME.
std::optional<std::string> path_beside_exe(std::string_view name);

// True when process PID runs the file NAME from the folder SERVICE_DIR (letter case ignored).
bool process_image_is(std::uint32_t pid, std::string_view name,
                      const std::optional<std::string>& service_dir);
bool process_image_is(std::uint32_t pid, std::string_view name);
// The two halves of process_image_is, for asking about one process more than once: its full image path in
// lower case (none when it cannot be read), and whether that path names the file NAME in SERVICE_DIR.
std::optional<std::string> lower_case_image(std::uint32_t pid);
// The first half for an image path the caller has read already (as the system's query gives it).
std::optional<std::string> lower_case_image(const Result<std::string>& image_path);
bool image_names(const std::string& lower_case_image, std::string_view name,
                 const std::optional<std::string>& service_dir);

// The running processes with their executable file names lower-cased, as app rules and peer checks name them.
std::vector<platform::ProcessEntry> snapshot_processes();
std::set<std::string> running_exe_set();
// The processes of ENTRIES (lower-case names) that run vantoro.exe from the service's folder, in snapshot
// order.
std::vector<std::uint32_t> running_ui_pids(const std::vector<platform::ProcessEntry>& entries);

}  // namespace vantoro::service
