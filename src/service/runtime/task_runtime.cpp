/*
 * Turns failures into one panic report line. Each task spawned on the runtime runs inside
 * run_guarded, which rethrows the exception in flight to get its text and, for a Panic, its source
 * location. report_panic sends that line to the service log once install_panic_hook has run, and
 * to standard error before then. The hook also replaces the terminate handler, which reports the
 * same way and then aborts.
 */
#include "service/runtime/task_runtime.h"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "service/runtime/service_log.h"

namespace vantoro::service {
namespace {

std::atomic<bool> hook_installed{false};

std::string location_text(const SourceLocation& where) {
  return std::string(where.file_name()) + ":" + std::to_string(where.line());
}

void report_panic(const SourceLocation& where, const std::string& message) {
  const std::string line = "PANIC @ " + location_text(where) + ": " + message;
  if (hook_installed.load()) {
    log_error(line);
  } else {
    std::cerr << line << "\n";
  }
}

// The message of the exception in flight; anything that is not a std::exception has no text.
std::string current_exception_text(SourceLocation& where) {
  try {
    // A bare rethrow lets the catch clauses sort the exception in flight; a Panic also overwrites
    // WHERE with the place it was raised.
    throw;
  } catch (const Panic& p) {
    where = p.where();
    return p.what();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "<non-string panic>";
  }
}

[[noreturn]] void on_terminate() {
  SourceLocation where = SourceLocation::current();
  std::string message = "<non-string panic>";
  // Terminate can be reached with no exception in flight, and a bare rethrow then would call
  // terminate again, so the default text stays.
  if (std::current_exception()) message = current_exception_text(where);
  report_panic(where, message);
  std::abort();
}

}  // namespace

void panic(const std::string& message, SourceLocation where) { throw Panic(message, where); }

void install_panic_hook() {
  hook_installed.store(true);
  // The flag is set before the handler goes in, so a terminate from then on already reports to the
  // log.
  std::set_terminate(on_terminate);
}

void run_guarded(const std::function<void()>& body, SourceLocation where) {
  try {
    body();
  } catch (...) {
    const std::string message = current_exception_text(where);
    report_panic(where, message);
  }
}

// The constructor is private, so std::make_shared cannot reach it; a plain new inside the class
// can.
std::shared_ptr<TaskRuntime> TaskRuntime::create() { return std::shared_ptr<TaskRuntime>(new TaskRuntime()); }

bool TaskRuntime::spawn(std::function<void()> task, SourceLocation where) {
  // The task is moved into the thread's closure; anything it throws is reported there, so the
  // thread itself ends normally.
  return threads_.spawn([task = std::move(task), where] { run_guarded(task, where); });
}

void TaskRuntime::shutdown(std::chrono::milliseconds grace) { (void)threads_.wait_idle(grace); }

std::size_t TaskRuntime::active() const { return threads_.active(); }

}  // namespace vantoro::service
