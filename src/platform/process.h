#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/native_handle.h"
#include "shared/result.h"

// Processes as the system shows them: the snapshot of all processes, an opened process with its image path,
// creation time, token user and termination, and starting programs.
namespace vantoro::platform {

using ProcessId = std::uint32_t;

// One process of a snapshot: its executable's file name as the system gives it (not lower-cased), its id,
// the id of the process that started it, and when it was created, in the system's units (good only for
// comparing with another process's).
struct ProcessEntry {
  std::string exe;
  ProcessId pid = 0;
  ProcessId parent_pid = 0;
  std::uint64_t created = 0;
};

// Every running process, in the system's order; empty when no snapshot can be taken.
std::vector<ProcessEntry> snapshot_processes();
// The one process with that id as a snapshot would show it, without looking at any other, from one look at
// it; none when it does not run. An id taken over by a younger process meanwhile shows the younger one's
// creation time.
std::optional<ProcessEntry> process_entry(ProcessId pid);

// An opened process. It stays the same process while it is open: a reused process id never answers for it.
class Process {
 public:
  // Fails when no process with that id runs.
  static Result<Process> open(ProcessId pid);

  ProcessId pid() const { return pid_; }

  // The full path of its executable, in Windows form (platform/paths.h).
  Result<std::string> image_path() const;
  // When it was created, on the wall clock.
  Result<std::chrono::system_clock::time_point> creation_time() const;
  // The id of the process that started it.
  Result<ProcessId> parent_pid() const;
  // Processor time it has used so far, user and kernel mode together (GetProcessTimes).
  Result<std::chrono::nanoseconds> cpu_time() const;
  // The string form of the security identifier of its token's user (see token_user_sid).
  Result<std::string> user_sid() const;
  // Ends it at once. EXIT_CODE is what Windows would record; on this machine the process ends by SIGKILL.
  Status terminate(std::uint32_t exit_code) const;
  // Waits up to LIMIT for it to end; true when it has ended.
  bool wait_for_exit(std::chrono::milliseconds limit) const;
  bool running() const;

 private:
  Process(ProcessId pid, NativeHandle fd) : pid_(pid), fd_(std::move(fd)) {}
  // Confirms that what was read from /proc still belonged to this process.
  template <class T>
  Result<T> confirm(Result<T> value) const;

  ProcessId pid_;
  NativeHandle fd_;
};

// The security identifier of a user of this machine: root is LocalSystem "S-1-5-18", every other account is
// "S-1-5-21-0-0-0-<uid>", a stable form that maps back to the uid.
std::string sid_for_uid(std::uint32_t uid);
std::optional<std::uint32_t> uid_for_sid(std::string_view sid);

// The full path of the running program, in Windows form.
Result<std::string> current_executable_path();
ProcessId current_process_id();

// How to start a program.
struct LaunchOptions {
  // Environment entries added to (or replacing those of) the inherited environment.
  std::map<std::string, std::string> environment;
  // Start with only the given environment instead of the inherited one plus the additions.
  bool clean_environment = false;
  // Run as this user (with its groups); needs the right to switch users.
  std::optional<std::uint32_t> uid;
  // Working folder, in Windows form; the caller's when absent.
  std::optional<std::string> working_dir;
  // Detach from the caller: own session, standard streams on /dev/null, never a zombie of the caller.
  bool detached = false;
};

// Starts the program at the Windows path PROGRAM with ARGS (argument 0 is the program's path). Returns its
// id.
Result<ProcessId> start_program(std::string_view program, const std::vector<std::string>& args,
                                const LaunchOptions& options = {});

// A finished program run: exit code (128 + signal number when a signal ended it) and what it wrote.
struct ProgramRun {
  int exit_code = 0;
  std::string output;
  std::string errors;
};

// Runs the program at the Windows path PROGRAM with ARGS to its end, capturing both output streams, with
// standard input closed (the way a program without a console window runs).
Result<ProgramRun> run_program(std::string_view program, const std::vector<std::string>& args,
                               const LaunchOptions& options = {});

// Waits for a child started by start_program (not detached) and returns its exit code.
Result<int> wait_for_child(ProcessId pid);

}  // namespace vantoro::platform
