#pragma once

// The owning handle of an open system object (a file descriptor on this machine, a HANDLE on Windows), chosen
// per system here so that the facility headers holding one stay the same on every system.
#if defined(__linux__)
#include "platform/linux/fd.h"

namespace vantoro::platform {
using NativeHandle = linux_impl::Fd;
}  // namespace vantoro::platform
#else
#error "no native handle for this system"
#endif
