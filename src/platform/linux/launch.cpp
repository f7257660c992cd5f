/*
 * Starts programs as child processes, optionally detached, under another account, in another
 * folder, or with their output captured. prepare turns every argument, variable and account detail
 * into plain buffers before fork, so the child only has to make calls allowed after fork. spawn
 * hands the child a close-on-exec pipe: the parent's read ends empty when exec succeeds, and holds
 * the child's errno when a step before exec failed. run_program adds pipes for standard output and
 * error and drains both until they close, then collects the exit status.
 */
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/fd.h"
#include "platform/os_error.h"
#include "platform/paths.h"
#include "platform/process.h"

extern char** environ;

namespace vantoro::platform {

namespace {

using linux_impl::Fd;

constexpr int kExecFailedCode = 127;
constexpr std::size_t kPasswdBufferSize = 16384;
constexpr int kMaxGroups = 256;

// Everything the child needs, prepared before fork: after it only async-signal-safe calls run.
struct Prepared {
  std::string program;
  std::vector<std::string> arg_storage;
  std::vector<char*> argv;
  std::vector<std::string> env_storage;
  std::vector<char*> envp;
  std::optional<std::string> working_dir;
  bool switch_user = false;
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;
};

Result<Prepared> prepare(std::string_view program, const std::vector<std::string>& args,
                         const LaunchOptions& options) {
  Prepared p;
  auto host = host_path(program);
  if (!host) return host.error();
  p.program = *host;
  p.arg_storage = args;
  // With no arguments, the program's own path becomes argv[0]; otherwise the first argument is
  // used as argv[0].
  if (p.arg_storage.empty()) p.arg_storage.push_back(p.program);
  for (auto& arg : p.arg_storage) p.argv.push_back(arg.data());
  p.argv.push_back(nullptr);

  // Inherited variables come first and options.environment then overwrites equal names; the map
  // sorts the result by name, and for names repeated in environ emplace keeps the first.
  std::map<std::string, std::string> env;
  if (!options.clean_environment) {
    for (char** entry = environ; *entry != nullptr; ++entry) {
      std::string_view text = *entry;
      const std::size_t eq = text.find('=');
      if (eq != std::string_view::npos) env.emplace(text.substr(0, eq), text.substr(eq + 1));
    }
  }
  for (const auto& [key, value] : options.environment) env[key] = value;
  for (const auto& [key, value] : env) p.env_storage.push_back(key + "=" + value);
  for (auto& entry : p.env_storage) p.envp.push_back(entry.data());
  p.envp.push_back(nullptr);

  if (options.working_dir) {
    auto dir = host_path(*options.working_dir);
    if (!dir) return dir.error();
    p.working_dir = *dir;
  }
  // Group data comes from the account database; when the uid has no entry there, no supplementary
  // groups are set.
  if (options.uid) {
    p.switch_user = true;
    p.uid = *options.uid;
    p.gid = *options.uid;
    passwd pw{};
    passwd* found = nullptr;
    std::vector<char> buffer(kPasswdBufferSize);
    if (::getpwuid_r(p.uid, &pw, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
      p.gid = pw.pw_gid;
      int count = kMaxGroups;
      p.groups.resize(static_cast<std::size_t>(count));
      // getgrouplist fails when the account has more than kMaxGroups groups, and then the list is
      // left empty.
      if (::getgrouplist(pw.pw_name, p.gid, p.groups.data(), &count) < 0) count = 0;
      p.groups.resize(static_cast<std::size_t>(count));
    }
  }
  return p;
}

void redirect_to_null(int target) {
  const int null_fd = ::open("/dev/null", O_RDWR);
  // If /dev/null already received TARGET's number, it stays open as that stream.
  if (null_fd >= 0 && null_fd != target) {
    ::dup2(null_fd, target);
    ::close(null_fd);
  }
}

// Runs in the child after fork; never returns. OUT and ERR of -1 keep the caller's streams.
[[noreturn]] void exec_child(const Prepared& p, int out, int err, bool detach, int report) {
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::signal(SIGPIPE, SIG_DFL);
  // Standard input is always /dev/null, so the program never reads the caller's input.
  redirect_to_null(STDIN_FILENO);
  if (detach) {
    redirect_to_null(STDOUT_FILENO);
    redirect_to_null(STDERR_FILENO);
  }
  // Capture pipes are laid over the standard streams after any /dev/null redirect, so they take
  // precedence.
  if (out >= 0) ::dup2(out, STDOUT_FILENO);
  if (err >= 0) ::dup2(err, STDERR_FILENO);
  // No handle of the caller reaches the program (the pipe's socket, log files, ...).
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  // Close-on-exec marking leaves REPORT open for the write below, yet still closes it when execve
  // succeeds.
  int error = 0;
  // Groups first and uid last, because after setuid the process may no longer change its groups or
  // gid.
  if (p.switch_user &&
      (::setgroups(p.groups.size(), p.groups.data()) != 0 || ::setgid(p.gid) != 0 || ::setuid(p.uid) != 0)) {
    error = errno;
  } else if (p.working_dir && ::chdir(p.working_dir->c_str()) != 0) {
    error = errno;
  } else {
    ::execve(p.program.c_str(), p.argv.data(), p.envp.data());
    error = errno;
  }
  (void)!::write(report, &error, sizeof error);
  ::_exit(kExecFailedCode);
}

// Reads what the child reported before exec: nothing on success, else an errno.
Status read_exec_report(Fd& report) {
  int error = 0;
  ssize_t n;
  do {
    n = ::read(report.get(), &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  // A full int means a step before exec failed; zero bytes means the write end closed when exec
  // succeeded.
  if (n == sizeof error) return os_error(error);
  return {};
}

Result<int> wait_pid(pid_t pid) {
  int status = 0;
  // Retries after interruption; any other failure is returned.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return os_error(errno);
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A program ended by a signal reports 128 plus its number, e.g. signal 9 gives 137.
  return 128 + WTERMSIG(status);
}

struct Pipe {
  Fd read;
  Fd write;
};

Result<Pipe> make_pipe() {
  int fds[2];
  // Both ends close on exec, so the child's copy of the report pipe's write end goes away exactly
  // when execve succeeds.
  if (::pipe2(fds, O_CLOEXEC) != 0) return os_error(errno);
  return Pipe{Fd(fds[0]), Fd(fds[1])};
}

Result<ProcessId> spawn(const Prepared& p, int out, int err, bool detach) {
  auto report = make_pipe();
  if (!report) return report.error();
  // A detached start goes through an intermediate child that ends at once, so the program is nobody's zombie;
  // the intermediate hands the program's id back through ID_PIPE.
  auto id_pipe = make_pipe();
  if (!id_pipe) return id_pipe.error();
  const pid_t child = ::fork();
  if (child < 0) return os_error(errno);
  if (child == 0) {
    // setsid gives the program a new session without a controlling terminal. The intermediate
    // child writes the grandchild's id and exits with 0, or with 127 when the second fork failed.
    if (detach) {
      ::setsid();
      const pid_t grandchild = ::fork();
      if (grandchild != 0) {
        (void)!::write(id_pipe->write.get(), &grandchild, sizeof grandchild);
        ::_exit(grandchild < 0 ? kExecFailedCode : 0);
      }
    }
    exec_child(p, out, err, detach, report->write.get());
  }
  // The parent must close its own write ends, or the reads below would never see end of file.
  report->write.reset();
  id_pipe->write.reset();
  pid_t program = child;
  if (detach) {
    // Reaps the intermediate child, which writes the program's id before it exits.
    auto waited = wait_pid(child);
    if (::read(id_pipe->read.get(), &program, sizeof program) != sizeof program || program < 0) {
      return make_error("Programmstart fehlgeschlagen");
    }
    (void)waited;
  }
  // Blocks until the program has exec'd or reported a failure. Only a child that was not detached
  // can be reaped here, because a detached program is not this process's child.
  if (auto reported = read_exec_report(report->read); !reported) {
    if (!detach) (void)wait_pid(child);
    return reported.error();
  }
  return static_cast<ProcessId>(program);
}

}  // namespace

Result<ProcessId> start_program(std::string_view program, const std::vector<std::string>& args,
                                const LaunchOptions& options) {
  auto prepared = prepare(program, args, options);
  if (!prepared) return prepared.error();
  // -1 for both streams keeps the caller's own output and error streams.
  return spawn(*prepared, -1, -1, options.detached);
}

Result<ProgramRun> run_program(std::string_view program, const std::vector<std::string>& args,
                               const LaunchOptions& options) {
  auto prepared = prepare(program, args, options);
  if (!prepared) return prepared.error();
  auto out = make_pipe();
  if (!out) return out.error();
  auto err = make_pipe();
  if (!err) return err.error();
  auto pid = spawn(*prepared, out->write.get(), err->write.get(), false);
  if (!pid) return pid.error();
  // The parent's write ends are closed, so each stream reaches end of file once the program and
  // everything it started have closed theirs.
  out->write.reset();
  err->write.reset();

  ProgramRun run;
  // Both pipes are watched together, so the program never blocks on one full pipe while the other
  // is being read.
  pollfd fds[2] = {{out->read.get(), POLLIN, 0}, {err->read.get(), POLLIN, 0}};
  std::string* sinks[2] = {&run.output, &run.errors};
  int open_streams = 2;
  char buffer[4096];
  while (open_streams > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open_streams;
      }
    }
  }
  // Only after both streams are closed is the program waited for.
  auto code = wait_pid(static_cast<pid_t>(*pid));
  if (!code) return code.error();
  run.exit_code = *code;
  return run;
}

Result<int> wait_for_child(ProcessId pid) { return wait_pid(static_cast<pid_t>(pid)); }

}  // namespace vantoro::platform
