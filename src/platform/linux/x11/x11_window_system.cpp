#include "platform/linux/x11/x11_window_system.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <span>

namespace vantoro::platform {

namespace {

// Windows vanish at any time, so a request may name one that has gone. Xlib's default handler would end the
// process on that error; this one drops the errors of our own connections and hands every other one to the
// handler that was there before (the GUI toolkit's).
std::atomic<Display*> quiet_display{nullptr};
XErrorHandler previous_handler = nullptr;
std::once_flag handler_installed;

int drop_own_errors(Display* display, XErrorEvent* event) {
  if (display == quiet_display.load()) return 0;
  return previous_handler ? previous_handler(display, event) : 0;
}

// One property's items as Xlib returns them; freed at the end.
class Property {
 public:
  Property(Display* display, Window window, Atom name, Atom type) {
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, name, 0, 1 << 16, False, type, &type_, &format_, &count_, &after,
                           &data) == Success) {
      data_ = data;
    }
  }
  ~Property() {
    if (data_ != nullptr) XFree(data_);
  }
  Property(const Property&) = delete;
  Property& operator=(const Property&) = delete;

  bool has(Atom type, int format) const { return data_ != nullptr && type_ == type && format_ == format; }
  // Items of format 32 arrive as longs, whatever the server's word size.
  std::span<const unsigned long> longs() const {
    if (data_ == nullptr || format_ != 32) return {};
    return {reinterpret_cast<const unsigned long*>(data_), count_};
  }
  std::string bytes() const {
    if (data_ == nullptr || format_ != 8) return {};
    return std::string(reinterpret_cast<const char*>(data_), count_);
  }

 private:
  unsigned char* data_ = nullptr;
  Atom type_ = None;
  int format_ = 0;
  unsigned long count_ = 0;
};

class X11WindowSystem final : public WindowSystem {
 public:
  explicit X11WindowSystem(Display* display) : display_(display) {
    root_ = DefaultRootWindow(display_);
    client_list_ = atom("_NET_CLIENT_LIST");
    active_window_ = atom("_NET_ACTIVE_WINDOW");
    wm_pid_ = atom("_NET_WM_PID");
    net_wm_name_ = atom("_NET_WM_NAME");
    utf8_string_ = atom("UTF8_STRING");
    wm_state_ = atom("WM_STATE");
    net_wm_state_ = atom("_NET_WM_STATE");
    state_hidden_ = atom("_NET_WM_STATE_HIDDEN");
    has_client_ids_ = query_client_ids_support();
  }
  ~X11WindowSystem() override {
    quiet_display.store(nullptr);
    XCloseDisplay(display_);
  }

  std::vector<WindowHandle> top_level_windows() override {
    std::lock_guard lock(mutex_);
    Property list(display_, root_, client_list_, XA_WINDOW);
    std::vector<WindowHandle> handles;
    for (unsigned long w : list.longs()) handles.push_back(w);
    return handles;
  }

  std::optional<WindowHandle> foreground_window() override {
    std::lock_guard lock(mutex_);
    return active_window();
  }

  // The server knows which local client made the window; _NET_WM_PID is what the client says of itself, so
  // it counts only where the server cannot tell (a client over the network, a server without X-Resource).
  ProcessId window_process(WindowHandle window) override {
    std::lock_guard lock(mutex_);
    if (!window_exists(window)) return 0;
    if (auto pid = client_pid(window)) return *pid;
    Property pid(display_, window, wm_pid_, XA_CARDINAL);
    auto items = pid.longs();
    return items.empty() ? 0 : static_cast<ProcessId>(items[0]);
  }

  std::optional<std::string> window_title(WindowHandle window) override {
    std::lock_guard lock(mutex_);
    std::string title = Property(display_, window, net_wm_name_, utf8_string_).bytes();
    if (title.empty()) title = Property(display_, window, XA_WM_NAME, AnyPropertyType).bytes();
    if (title.empty()) return std::nullopt;
    return title;
  }

  bool is_visible(WindowHandle window) override {
    std::lock_guard lock(mutex_);
    // A window the manager shows or keeps minimised; withdrawn windows have no WM_STATE or state 0.
    if (auto state = icccm_state(window)) return *state != WithdrawnState;
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, window, &attributes) != 0 && attributes.map_state == IsViewable;
  }

  bool is_iconic(WindowHandle window) override {
    std::lock_guard lock(mutex_);
    if (auto state = icccm_state(window); state && *state == IconicState) return true;
    Property states(display_, window, net_wm_state_, XA_ATOM);
    for (unsigned long s : states.longs()) {
      if (s == state_hidden_) return true;
    }
    return false;
  }

  std::optional<WindowHandle> owner(WindowHandle window) override {
    std::lock_guard lock(mutex_);
    Window owner = None;
    if (XGetTransientForHint(display_, window, &owner) == 0 || owner == None) return std::nullopt;
    return owner;
  }

  // The manager's client windows are the top level; a window not among them has no root we can tell.
  std::optional<WindowHandle> root(WindowHandle window) override { return window; }

  std::vector<WindowHandle> children(WindowHandle) override { return {}; }

  bool is_cloaked(WindowHandle) override { return false; }

  void force_minimise(WindowHandle window) override { iconify(window); }
  void post_minimise(WindowHandle window) override { iconify(window); }

  // The manager announces a new foreground window by changing _NET_ACTIVE_WINDOW on the root. The root's
  // property events are taken only during the wait, so nothing piles up in the connection in between.
  ForegroundWait wait_for_foreground_change(std::optional<WindowHandle> seen,
                                            std::chrono::milliseconds limit) override {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(mutex_);
    XSelectInput(display_, root_, PropertyChangeMask);
    // Read after the selection took effect, so no change falls between the two.
    bool look = true;
    ForegroundWait outcome = ForegroundWait::quiet;
    for (;;) {
      if ((active_window_notified() || look) && active_window() != seen) {
        outcome = ForegroundWait::changed;
        break;
      }
      look = false;
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd connection{ConnectionNumber(display_), POLLIN, 0};
      lock.unlock();
      (void)::poll(&connection, 1, static_cast<int>(left.count()));
      lock.lock();
    }
    XSelectInput(display_, root_, NoEventMask);
    XSync(display_, True);  // drops what came meanwhile
    return outcome;
  }

 private:
  Atom atom(const char* name) { return XInternAtom(display_, name, False); }

  std::optional<WindowHandle> active_window() {
    Property active(display_, root_, active_window_, XA_WINDOW);
    auto items = active.longs();
    if (items.empty() || items[0] == None) return std::nullopt;
    return items[0];
  }

  // Takes every event that has arrived; true when one said that _NET_ACTIVE_WINDOW changed.
  bool active_window_notified() {
    bool notified = false;
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == PropertyNotify && event.xproperty.window == root_ &&
          event.xproperty.atom == active_window_) {
        notified = true;
      }
    }
    return notified;
  }

  bool window_exists(WindowHandle window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, window, &attributes) != 0;
  }

  // The process of the client that created WINDOW, as the server saw it connect.
  std::optional<ProcessId> client_pid(WindowHandle window) {
    if (!has_client_ids_) return std::nullopt;
    XResClientIdSpec asked{static_cast<XID>(window), XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* values = nullptr;
    if (XResQueryClientIds(display_, 1, &asked, &count, &values) != Success) return std::nullopt;
    std::optional<ProcessId> pid;
    for (long i = 0; i < count && !pid; ++i) {
      if (XResGetClientIdType(&values[i]) != XRES_CLIENT_ID_PID) continue;
      if (const pid_t found = XResGetClientPid(&values[i]); found > 0) pid = static_cast<ProcessId>(found);
    }
    XResClientIdsDestroy(count, values);
    return pid;
  }

  // Client ids came with version 1.2 of the extension.
  bool query_client_ids_support() {
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XResQueryExtension(display_, &event_base, &error_base)) return false;
    if (XResQueryVersion(display_, &major, &minor) == 0) return false;
    return major > 1 || (major == 1 && minor >= 2);
  }

  std::optional<long> icccm_state(WindowHandle window) {
    Property state(display_, window, wm_state_, wm_state_);
    auto items = state.longs();
    if (items.empty()) return std::nullopt;
    return static_cast<long>(items[0]);
  }

  void iconify(WindowHandle window) {
    std::lock_guard lock(mutex_);
    XIconifyWindow(display_, window, DefaultScreen(display_));
    XSync(display_, False);
  }

  std::mutex mutex_;
  Display* display_;
  Window root_;
  Atom client_list_, active_window_, wm_pid_, net_wm_name_, utf8_string_, wm_state_, net_wm_state_,
      state_hidden_;
  bool has_client_ids_ = false;
};

}  // namespace

Result<std::unique_ptr<WindowSystem>> open_x11_window_system(const std::string& display_name) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) return make_error("X11-Anzeige nicht erreichbar: " + display_name);
  std::call_once(handler_installed, [] { previous_handler = XSetErrorHandler(drop_own_errors); });
  quiet_display.store(display);
  return std::unique_ptr<WindowSystem>(new X11WindowSystem(display));
}

}  // namespace vantoro::platform
