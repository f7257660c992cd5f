/*
 * Keeps the window model as JSON in a file under system_root() and serves it as a WindowSystem.
 * Writers go through change_window_model, which takes an exclusive flock on a sibling .lock file,
 * reads the current model, lets the callback edit it and writes the result with write_file_atomic;
 * write_window_model and the minimise requests are built on it. Readers take no lock:
 * ModelWindowSystem::current() stats the file on each query, parses it again only when the stat
 * result differs from the last read, and every accessor answers from that cached model.
 */
#include "platform/linux/window_model.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/files.h"
#include "platform/linux/fd.h"
#include "platform/os_error.h"
#include "platform/paths.h"

namespace vantoro::platform {

namespace {

using linux_impl::Fd;

constexpr std::string_view kModelFolder = "/session";
constexpr std::string_view kModelFile = "/session/windows.json";
constexpr std::string_view kLockSuffix = ".lock";
constexpr mode_t kLockMode = 0644;

std::string model_host_path() { return system_root() + std::string(kModelFile); }

// Puts the model's path in front of the fault, so a parse error and a read error both name the
// file.
Error unreadable(const Error& error) {
  return make_error("Fenstermodell nicht lesbar (" + window_model_path() + "): " + error.message);
}

Result<WindowModel> load(const std::string& text) {
  auto model = json::from_text<WindowModel>(text);
  if (!model) return unreadable(model.error());
  return model;
}

}  // namespace

// Linear search in file order, so with duplicate handles the first one wins; the pointer is only
// good until windows is resized.
ModelWindow* WindowModel::find(WindowHandle handle) {
  auto it = std::find_if(windows.begin(), windows.end(), [&](const auto& w) { return w.handle == handle; });
  return it == windows.end() ? nullptr : &*it;
}

// Reuses the non-const search, which only reads the vector.
const ModelWindow* WindowModel::find(WindowHandle handle) const {
  return const_cast<WindowModel*>(this)->find(handle);
}

std::string window_model_path() { return windows_path_of(model_host_path()); }

Result<WindowModel> read_window_model() {
  auto text = read_file(window_model_path());
  if (!text) {
    // A failed read of a file that is not there gives the empty model, so a fresh root has no
    // windows; any other failure, such as a file that exists but cannot be read, is an error.
    if (!path_exists(window_model_path())) return WindowModel{};
    return unreadable(text.error());
  }
  return load(*text);
}

Status change_window_model(const std::function<Status(WindowModel&)>& change) {
  // The folder has to exist before the lock file can be created in it.
  if (auto folder = create_directories(windows_path_of(system_root() + std::string(kModelFolder))); !folder) {
    return folder;
  }
  const std::string lock_path = model_host_path() + std::string(kLockSuffix);
  // O_CREAT makes the lock file on first use; O_NOFOLLOW refuses a symlink in its place.
  Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kLockMode));
  if (!lock.valid()) return os_error(errno);
  // Blocks until no other writer holds the lock; a signal interrupts the wait with EINTR, which
  // only retries.
  while (::flock(lock.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return os_error(errno);
  }
  // Reading only after the lock is taken means each change starts from the last writer's result,
  // so two concurrent changes do not overwrite one another.
  auto model = read_window_model();
  if (!model) return model.error();
  // A failed change returns before the write, leaving the file as it was.
  if (auto changed = change(*model); !changed) return changed;
  // The lock descriptor stays open until this function returns, so the write happens while the
  // lock is held.
  return write_file_atomic(window_model_path(), json::to_pretty_string(*model));
}

Status write_window_model(const WindowModel& model) {
  return change_window_model([&](WindowModel& current) {
    current = model;
    return Status{};
  });
}

const WindowModel* ModelWindowSystem::current() {
  const std::string path = model_host_path();
  struct stat st;
  Version version;
  // The version is stat's device, inode, size and change time; a renamed-in file normally brings a
  // new inode and change time. A change time of 12 s and 345 ns gives changed_ns 12'000'000'345.
  // When stat fails the version keeps its defaults with exists false, so a missing file compares
  // equal from one call to the next and is not read again.
  if (::stat(path.c_str(), &st) == 0) {
    version = {true, st.st_dev, st.st_ino, static_cast<std::uint64_t>(st.st_size),
               static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
  }
  // The first call always reads; a failed read is cached too, with its message, until the version
  // changes.
  if (!loaded_ || !(version == version_)) {
    auto model = read_window_model();
    loaded_ = true;
    version_ = version;
    if (model) {
      model_ = std::move(*model);
      last_error_.clear();
    } else {
      model_.reset();
      last_error_ = model.error().message;
    }
  }
  return model_ ? &*model_ : nullptr;
}

const ModelWindow* ModelWindowSystem::window(WindowHandle handle) {
  const WindowModel* model = current();
  return model ? model->find(handle) : nullptr;
}

std::vector<WindowHandle> ModelWindowSystem::top_level_windows() {
  std::vector<WindowHandle> handles;
  if (const WindowModel* model = current()) {
    for (const auto& w : model->windows) {
      // A window whose root names itself also counts as top-level; the order follows the file.
      if (!w.root || *w.root == w.handle) handles.push_back(w.handle);
    }
  }
  return handles;
}

std::optional<WindowHandle> ModelWindowSystem::foreground_window() {
  const WindowModel* model = current();
  // A foreground handle with no matching window reads as none.
  if (!model || !model->foreground || !model->find(*model->foreground)) return std::nullopt;
  return model->foreground;
}

ProcessId ModelWindowSystem::window_process(WindowHandle handle) {
  const ModelWindow* w = window(handle);
  return w ? w->pid : 0;
}

std::optional<std::string> ModelWindowSystem::window_title(WindowHandle handle) {
  const ModelWindow* w = window(handle);
  // An empty title reads as no title.
  if (!w || w->title.empty()) return std::nullopt;
  return w->title;
}

bool ModelWindowSystem::is_visible(WindowHandle handle) {
  const ModelWindow* w = window(handle);
  return w && w->visible;
}

bool ModelWindowSystem::is_iconic(WindowHandle handle) {
  const ModelWindow* w = window(handle);
  return w && w->iconic;
}

std::optional<WindowHandle> ModelWindowSystem::owner(WindowHandle handle) {
  const ModelWindow* w = window(handle);
  return w ? w->owner : std::nullopt;
}

std::optional<WindowHandle> ModelWindowSystem::root(WindowHandle handle) {
  const ModelWindow* w = window(handle);
  if (!w) return std::nullopt;
  // No root means the window is its own root.
  return w->root ? *w->root : handle;
}

std::vector<WindowHandle> ModelWindowSystem::children(WindowHandle handle) {
  const ModelWindow* w = window(handle);
  return w ? w->children : std::vector<WindowHandle>{};
}

bool ModelWindowSystem::is_cloaked(WindowHandle handle) {
  const ModelWindow* w = window(handle);
  return w && w->cloaked;
}

void ModelWindowSystem::force_minimise(WindowHandle handle) {
  minimise(handle, &ModelWindow::force_minimised);
}

void ModelWindowSystem::post_minimise(WindowHandle handle) {
  minimise(handle, &ModelWindow::minimise_posted);
}

// COUNTER picks which of the two counters the request raises, so both kinds of request share one
// write path.
void ModelWindowSystem::minimise(WindowHandle handle, std::uint32_t ModelWindow::*counter) {
  // A window that has gone, or a model that does not read, is left as it is.
  (void)change_window_model([&](WindowModel& model) -> Status {
    ModelWindow* w = model.find(handle);
    // The error makes change_window_model skip the write; the caller discards it.
    if (!w) return make_error("no such window");
    w->iconic = true;
    ++(w->*counter);
    if (model.foreground == handle) model.foreground.reset();
    return {};
  });
}

}  // namespace vantoro::platform
