/*
 * Opens its own X connection and listens for substructure events on the root, whose children are
 * the manager's frames. next_mapped and next_unmapped each hand a predicate to Connection::next,
 * which reads events until one matches or the deadline passes.
 */
#include "testing/x_frames.h"

#include <X11/Xlib.h>
#include <poll.h>

#include <functional>

namespace vantoro::testing {

struct FrameWatch::Connection {
  Display* display = nullptr;
  Window root = 0;

  // The next event that PREDICATE accepts, with the moment it was read.
  std::optional<std::pair<XEvent, Instant>> next(std::chrono::milliseconds limit,
                                                 const std::function<bool(const XEvent&)>& predicate) {
    const Instant deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      // Events that Xlib has already queued are read first, because poll on the socket would not
      // see them; events the predicate rejects are dropped.
      while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (predicate(event)) return std::pair{event, std::chrono::steady_clock::now()};
      }
      // Rounding up keeps 0.4 ms left from turning into a zero wait.
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      // The result of poll is not checked: the loop reads whatever came in, or finds that the
      // deadline has passed.
      pollfd connection{ConnectionNumber(display), POLLIN, 0};
      (void)::poll(&connection, 1, static_cast<int>(left.count()));
    }
  }
};

std::unique_ptr<FrameWatch> FrameWatch::open(const std::string& display_name) {
  auto connection = std::make_unique<Connection>();
  connection->display = XOpenDisplay(display_name.c_str());
  if (connection->display == nullptr) return nullptr;
  // The manager's frames are the root's children.
  connection->root = DefaultRootWindow(connection->display);
  XSelectInput(connection->display, connection->root, SubstructureNotifyMask);
  // XSync makes the selection take effect before open returns, so a map right afterwards is not
  // missed.
  XSync(connection->display, False);
  return std::unique_ptr<FrameWatch>(new FrameWatch(std::move(connection)));
}

FrameWatch::FrameWatch(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}

FrameWatch::~FrameWatch() { XCloseDisplay(connection_->display); }

std::optional<FrameWatch::FrameEvent> FrameWatch::next_mapped(std::chrono::milliseconds limit) {
  auto found = connection_->next(
      limit, [&](const XEvent& e) { return e.type == MapNotify && e.xmap.event == connection_->root; });
  if (!found) return std::nullopt;
  return FrameEvent{found->first.xmap.window, found->second};
}

std::optional<FrameWatch::FrameEvent> FrameWatch::next_unmapped(std::uint64_t frame,
                                                                std::chrono::milliseconds limit) {
  auto found = connection_->next(
      limit, [&](const XEvent& e) { return e.type == UnmapNotify && e.xunmap.window == frame; });
  if (!found) return std::nullopt;
  return FrameEvent{found->first.xunmap.window, found->second};
}

}  // namespace vantoro::testing
