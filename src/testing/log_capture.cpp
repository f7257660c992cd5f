/*
 * Points standard error at an anonymous memory file while a LogCapture lives and restores the
 * saved descriptor when it ends; text() rereads that file from offset zero on each call.
 */
#include "testing/log_capture.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace vantoro::testing {

LogCapture::LogCapture() {
  // Flushes first so that output buffered earlier goes to the old target, not into the capture.
  std::fflush(stderr);
  file_ = ::memfd_create("vantoro-log-capture", MFD_CLOEXEC);
  saved_ = ::dup(STDERR_FILENO);
  if (file_ < 0 || saved_ < 0 || ::dup2(file_, STDERR_FILENO) < 0) {
    throw std::runtime_error("standard error cannot be captured");
  }
}

LogCapture::~LogCapture() {
  std::fflush(stderr);
  ::dup2(saved_, STDERR_FILENO);
  ::close(saved_);
  ::close(file_);
}

std::string LogCapture::text() const {
  std::fflush(stderr);
  std::string text;
  char buffer[4096];
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(file_, buffer, sizeof buffer, at);
    if (got <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(got));
    at += got;
  }
}

}  // namespace vantoro::testing
