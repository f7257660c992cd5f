#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vantoro::testing {

// Watches the window manager's frames on an X11 display: a frame is mapped when its window shows and unmapped
// when the window is iconified or closed. Each answer carries the moment the event was read.
class FrameWatch {
 public:
  using Instant = std::chrono::steady_clock::time_point;
  struct FrameEvent {
    std::uint64_t frame = 0;
    Instant at;
  };

  // Nothing when DISPLAY_NAME does not answer.
  static std::unique_ptr<FrameWatch> open(const std::string& display_name);
  ~FrameWatch();
  FrameWatch(const FrameWatch&) = delete;
  FrameWatch& operator=(const FrameWatch&) = delete;

  // The next frame mapped, waiting up to LIMIT of real time.
  std::optional<FrameEvent> next_mapped(std::chrono::milliseconds limit);
  // The next unmap of FRAME, waiting up to LIMIT of real time.
  std::optional<FrameEvent> next_unmapped(std::uint64_t frame, std::chrono::milliseconds limit);

 private:
  struct Connection;
  explicit FrameWatch(std::unique_ptr<Connection> connection);
  std::unique_ptr<Connection> connection_;
};

}  // namespace vantoro::testing
