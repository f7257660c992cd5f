/*
 * Creates a login-less account for the test's lifetime and deletes it in the destructor. The
 * account commands are retried while parallel tests hold the account files' locks.
 */
#include "testing/second_user.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace vantoro::testing {

namespace {

// useradd and userdel fail while another process holds the account files' locks: tests in parallel.
constexpr int kAttempts = 100;
constexpr auto kRetryPause = std::chrono::milliseconds(50);

// Up to 100 tries 50 ms apart, which is about five seconds of waiting before giving up.
bool run_until_done(const std::string& command) {
  for (int i = 0; i < kAttempts; ++i) {
    if (std::system(command.c_str()) == 0) return true;
    std::this_thread::sleep_for(kRetryPause);
  }
  return false;
}

std::string unique_name() {
  static std::atomic<int> counter{0};
  // The process id keeps parallel test processes apart, and the counter keeps accounts made within
  // one process apart.
  return "vtu" + std::to_string(::getpid()) + "x" + std::to_string(counter++);
}

}  // namespace

SecondUser::SecondUser() : name_(unique_name()) {
  if (!run_until_done("useradd --no-create-home --no-user-group --shell /usr/sbin/nologin " + name_ +
                      " 2>/dev/null")) {
    throw std::runtime_error("useradd " + name_ + " failed");
  }
  // The ids are read back from the account database because useradd was given none and chose them.
  const passwd* entry = ::getpwnam(name_.c_str());
  if (entry == nullptr) throw std::runtime_error("no account " + name_);
  uid_ = entry->pw_uid;
  gid_ = entry->pw_gid;
}

// A failed removal is ignored.
SecondUser::~SecondUser() { (void)run_until_done("userdel " + name_ + " 2>/dev/null"); }

void open_to_other_users(const std::string& host_folder) { ::chmod(host_folder.c_str(), 0755); }

}  // namespace vantoro::testing
