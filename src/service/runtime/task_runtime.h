#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/task_threads.h"
#include "shared/source_location.h"

namespace vantoro::service {

// A broken invariant: ends the task or thread it happens on, which the panic hook then logs.
class Panic : public std::runtime_error {
 public:
  Panic(const std::string& message, SourceLocation where) : std::runtime_error(message), where_(where) {}
  const SourceLocation& where() const { return where_; }

 private:
  SourceLocation where_;
};

[[noreturn]] void panic(const std::string& message, SourceLocation where = SourceLocation::current());

// Makes every later panic (a task ending by an exception, or std::terminate) write the ERROR
// line "PANIC @ file:line: message" to the service log.
void install_panic_hook();

// Runs BODY and turns an escaping exception into a panic report at WHERE (or at the Panic's own
// source location); the caller goes on as if BODY had returned.
void run_guarded(const std::function<void()>& body, SourceLocation where);

// The service's task runtime: every task runs on a thread of its own, so a slow client or a
// blocking file call never holds up another task. Tasks are never awaited one by one; they end
// by the stop signal or are left behind when the runtime shuts down.
class TaskRuntime {
 public:
  static std::shared_ptr<TaskRuntime> create();

  // False when no thread could be started for the task; the task is then dropped.
  bool spawn(std::function<void()> task, SourceLocation where = SourceLocation::current());

  // Waits up to GRACE for the running tasks to end; the ones still running are left behind.
  void shutdown(std::chrono::milliseconds grace);
  std::size_t active() const;

 private:
  TaskRuntime() = default;
  platform::TaskThreads threads_;
};

}  // namespace vantoro::service
