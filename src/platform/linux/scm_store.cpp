#include "platform/linux/scm_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/win_error.h"
#include "platform/winpath.h"

namespace vantoro::platform::scm {

namespace {

constexpr std::string_view kServicesKey = R"(HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\)";
constexpr std::size_t kMaxServiceName = 256;
constexpr mode_t kScmFolderMode = 0755;

std::string runtime_path(std::string_view name, std::string_view suffix) {
  return system_root() + "/scm/" + win_lower(name) + std::string(suffix);
}

// The run-time files by Windows path (they lie outside the drives, so on Z:).
std::string runtime_win_path(std::string_view name, std::string_view suffix) {
  return windows_path_of(runtime_path(name, suffix));
}

}  // namespace

Result<std::string> service_key(std::string_view name) {
  if (name.empty() || name.size() > kMaxServiceName || name.find_first_of("\\/") != std::string_view::npos ||
      name == "." || name == "..") {
    return win_error(kErrorInvalidParameter);
  }
  return std::string(kServicesKey) + std::string(name);
}

bool service_exists(std::string_view name) {
  auto key = service_key(name);
  return key && system_registry().key_exists(*key);
}

bool marked_for_delete(std::string_view name) {
  auto key = service_key(name);
  if (!key) return false;
  auto flag = system_registry().get_value(*key, "DeleteFlag");
  return flag && flag->number().value_or(0) != 0;
}

StoredStatus read_status(std::string_view name) {
  StoredStatus stored;
  auto text = read_file(runtime_win_path(name, ".status"));
  if (!text) return stored;
  std::istringstream in(*text);
  std::string key;
  while (in >> key) {
    ServiceStatus& s = stored.status;
    if (key == "state")
      in >> s.current_state;
    else if (key == "controls")
      in >> s.controls_accepted;
    else if (key == "exit")
      in >> s.win32_exit_code;
    else if (key == "service_exit")
      in >> s.service_specific_exit_code;
    else if (key == "checkpoint")
      in >> s.check_point;
    else if (key == "wait_hint")
      in >> s.wait_hint_ms;
    else if (key == "pid")
      in >> s.process_id;
    else if (key == "created")
      in >> stored.process_created_ns;
    else if (key == "power") {
      std::string guid;
      in >> guid;
      stored.power_settings.push_back(guid);
    }
  }
  return stored;
}

Status write_status(std::string_view name, const StoredStatus& stored) {
  const ServiceStatus& s = stored.status;
  std::ostringstream out;
  out << "state " << s.current_state << "\ncontrols " << s.controls_accepted << "\nexit " << s.win32_exit_code
      << "\nservice_exit " << s.service_specific_exit_code << "\ncheckpoint " << s.check_point
      << "\nwait_hint " << s.wait_hint_ms << "\npid " << s.process_id << "\ncreated "
      << stored.process_created_ns << "\n";
  for (const auto& guid : stored.power_settings) out << "power " << guid << "\n";
  const std::string folder = system_root() + "/scm";
  ::mkdir(system_root().c_str(), kScmFolderMode);
  ::mkdir(folder.c_str(), kScmFolderMode);
  return write_file_atomic(runtime_win_path(name, ".status"), out.str());
}

std::int64_t process_created_ns(std::uint32_t pid) {
  auto process = Process::open(pid);
  if (!process || !process->running()) return 0;
  auto created = process->creation_time();
  if (!created) return 0;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(created->time_since_epoch()).count();
}

ServiceStatus current_status(std::string_view name) {
  StoredStatus stored = read_status(name);
  ServiceStatus& s = stored.status;
  if (s.current_state != kServiceStopped && s.process_id != 0 &&
      process_created_ns(s.process_id) != stored.process_created_ns) {
    s = ServiceStatus{};
    s.win32_exit_code = kErrorProcessAborted;
  }
  if (s.current_state == kServiceStopped) s.process_id = 0;
  return s;
}

std::string control_socket_path(std::string_view name) { return runtime_path(name, ".ctl"); }

void remove_runtime_files(std::string_view name) {
  ::unlink(runtime_path(name, ".status").c_str());
  ::unlink(runtime_path(name, ".ctl").c_str());
}

}  // namespace vantoro::platform::scm
