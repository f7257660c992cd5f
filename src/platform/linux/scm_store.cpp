/*
 * Names each service's registry key and keeps its run-time state in files under <root>/scm, named
 * after the lowercased service name. The status is a text file of "<name> <value>" lines.
 * read_status parses it and write_status produces it, both from one field table. Writers go
 * through update_status, which takes the per-service lock, reads, lets the caller change the
 * record and writes it back. Readers use effective_status or current_status. These check whether
 * the recorded process or supervisor still exists, and report an abort instead of a stale running
 * state.
 */
#include "platform/linux/scm_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "platform/files.h"
#include "platform/linux/fd.h"
#include "platform/linux/owner_lock.h"
#include "platform/linux/proc_files.h"
#include "platform/os_error.h"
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

// Rejects with kErrorInvalidParameter a name that is empty, longer than 256 characters, contains a
// slash or backslash, or is . or .. ; otherwise appends it to the Services path, so Foo gives
// ...\Services\Foo.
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

// Any nonzero number in DeleteFlag counts; a missing value, a non-number value or an invalid name
// means not marked.
bool marked_for_delete(std::string_view name) {
  auto key = service_key(name);
  if (!key) return false;
  auto flag = system_registry().get_value(*key, "DeleteFlag");
  return flag && flag->number().value_or(0) != 0;
}

namespace {

// The numbers of a status file, one "<name> <value>" line each; "power <guid>" lines follow.
struct NumberField {
  std::string_view name;
  std::uint32_t ServiceStatus::*member;
};
// read_status and write_status both walk this table, so a field added here is written and read
// back under the same word.
constexpr NumberField kNumberFields[] = {
    {"state", &ServiceStatus::current_state},    {"controls", &ServiceStatus::controls_accepted},
    {"exit", &ServiceStatus::win32_exit_code},   {"service_exit", &ServiceStatus::service_specific_exit_code},
    {"checkpoint", &ServiceStatus::check_point}, {"wait_hint", &ServiceStatus::wait_hint_ms},
    {"pid", &ServiceStatus::process_id},
};

}  // namespace

StoredStatus read_status(std::string_view name) {
  StoredStatus stored;
  auto text = read_file(runtime_win_path(name, ".status"));
  // A missing or unreadable file gives the default record, which callers take as a service that
  // never ran.
  if (!text) return stored;
  std::istringstream in(*text);
  std::string key;
  // Words not in the table or the list below are skipped as keys; a value that fails to parse
  // leaves the stream failed, which ends the loop with whatever was read so far.
  while (in >> key) {
    bool known = false;
    for (const auto& field : kNumberFields) {
      if (key == field.name) {
        in >> stored.status.*field.member;
        known = true;
      }
    }
    if (known) continue;
    if (key == "started") {
      in >> stored.process_start_ticks;
    } else if (key == "supervisor") {
      in >> stored.supervisor_pid;
    } else if (key == "connected") {
      in >> stored.connected;
    } else if (key == "power") {
      std::string guid;
      in >> guid;
      stored.power_settings.push_back(guid);
    }
  }
  return stored;
}

namespace {

Status write_status(std::string_view name, const StoredStatus& stored) {
  std::ostringstream out;
  // connected is streamed as 0 or 1, which read_status reads back into the bool.
  for (const auto& field : kNumberFields) out << field.name << ' ' << stored.status.*field.member << '\n';
  out << "started " << stored.process_start_ticks << "\nsupervisor " << stored.supervisor_pid
      << "\nconnected " << stored.connected << '\n';
  for (const auto& guid : stored.power_settings) out << "power " << guid << "\n";
  return write_file_atomic(runtime_win_path(name, ".status"), out.str());
}

bool process_alive(std::uint32_t pid) {
  auto process = Process::open(pid);
  return process && process->running();
}

}  // namespace

// Creates <root> and <root>/scm on every call, ignoring the result when they already exist, so the
// lock file can be made in them. Reading only after the lock is held keeps two writers from losing
// each other's change; if CHANGE returns false nothing is written and success is returned.
Status update_status(std::string_view name, const std::function<bool(StoredStatus&)>& change) {
  const std::string folder = system_root() + "/scm";
  ::mkdir(system_root().c_str(), kScmFolderMode);
  ::mkdir(folder.c_str(), kScmFolderMode);
  auto lock = linux_impl::hold_owner_lock(runtime_path(name, ".lock"));
  if (!lock) return lock.error();
  StoredStatus stored = read_status(name);
  if (!change(stored)) return {};
  return write_status(name, stored);
}

std::uint64_t process_start_ticks(std::uint32_t pid) {
  auto process = Process::open(pid);
  if (!process) return 0;
  auto stat = linux_impl::read_proc_stat(pid);
  // Read while the opened process still runs, so the figure is its own and not a reused id's.
  if (!stat || !process->running()) return 0;
  return stat->start_ticks;
}

ServiceStatus effective_status(const StoredStatus& stored) {
  ServiceStatus s = stored.status;
  // A dead process makes process_start_ticks return 0, and a reused id returns another start time;
  // either way it no longer matches the stored figure, e.g. stored 5000 against 0 or 9000.
  const bool process_gone =
      s.process_id != 0 && process_start_ticks(s.process_id) != stored.process_start_ticks;
  // Before the service process has reported (pid 0), only the supervisor's life shows whether the
  // run is still going.
  const bool supervisor_gone =
      s.process_id == 0 && stored.supervisor_pid != 0 && !process_alive(stored.supervisor_pid);
  // A run that vanished without reporting Stopped becomes a default, stopped status carrying
  // kErrorProcessAborted.
  if (s.current_state != kServiceStopped && (process_gone || supervisor_gone)) {
    s = ServiceStatus{};
    s.win32_exit_code = kErrorProcessAborted;
  }
  // A stopped service never shows a process id, even if the stored record still holds one.
  if (s.current_state == kServiceStopped) s.process_id = 0;
  return s;
}

ServiceStatus current_status(std::string_view name) { return effective_status(read_status(name)); }

std::string control_socket_path(std::string_view name) { return runtime_path(name, ".ctl"); }

// Errors from unlink, such as a file that was never created, are ignored.
void remove_runtime_files(std::string_view name) {
  ::unlink(runtime_path(name, ".status").c_str());
  ::unlink(runtime_path(name, ".ctl").c_str());
  ::unlink(runtime_path(name, ".lock").c_str());
}

}  // namespace vantoro::platform::scm
