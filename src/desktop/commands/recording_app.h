/*
 * Records every call that commands make on the console and the application as one text line each,
 * so tests can compare the lines in order. Each double keeps its log behind its own mutex, so task
 * threads can append while the test thread reads copies through lines() or calls(). A test sets
 * RecordingApp's public fields before a call to steer it: an error text makes the matching call
 * fail after it has been logged, and main_window decides whether the window calls succeed. The
 * calls write tray, toasts and close_handler, and the test reads them back afterwards.
 */
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "desktop/commands/app_handle.h"
#include "desktop/core/console.h"

// Test doubles of the application and the console: they note every call, from any thread.
namespace vantoro::desktop {

class RecordingConsole final : public Console {
 public:
  // Both streams go into one list, told apart only by their prefix, so a test sees the order in
  // which normal and error lines interleaved.
  void print(std::string_view line) override { note("out: ", line); }
  void print_error(std::string_view line) override { note("err: ", line); }

  // Returns a copy taken under the lock, so the caller can inspect it while other threads keep
  // printing.
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 private:
  // Joins prefix and text into one entry; print("x") stores "out: x".
  void note(std::string_view stream, std::string_view line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::string(stream) + std::string(line));
  }
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

class RecordingApp final : public AppHandle {
 public:
  void emit(std::string_view event, std::string_view payload_json) override {
    (void)note("emit " + std::string(event) + " " + std::string(payload_json));
  }
  // The same field decides whether every window_call below fails.
  bool has_main_window() override { return main_window; }
  Status show_main_window() override { return window_call("show"); }
  Status unminimize_main_window() override { return window_call("unminimize"); }
  Status focus_main_window() override { return window_call("focus"); }
  Status hide_main_window() override { return window_call("hide"); }
  // Only the image's size is logged, so a 32 by 32 icon appears as "window icon 32x32".
  Status set_main_window_icon(const RgbaImage& image) override {
    return window_call("window icon " + std::to_string(image.width) + "x" + std::to_string(image.height));
  }
  void on_main_window_close(std::function<bool()> handler) override {
    std::lock_guard lock(mutex_);
    close_handler = std::move(handler);
  }
  // Each item adds " id=text", with " (disabled)" after disabled ones; the call is logged before
  // menu_error is checked, so a failing call still shows in calls().
  Status create_tray_menu(std::span<const TrayMenuItem> items) override {
    std::string call = "tray menu";
    for (const auto& item : items)
      call += " " + std::string(item.id) + "=" + std::string(item.text) + (item.enabled ? "" : " (disabled)");
    (void)note(call);
    if (!menu_error.empty()) return make_error(menu_error);
    return {};
  }
  Status create_tray_icon(TrayIconSetup icon) override {
    (void)note("tray icon " + std::to_string(icon.image.width) + "x" + std::to_string(icon.image.height) +
               " " + std::string(icon.tooltip));
    // The setup is kept even when tray_error makes the call fail, so a test can inspect what was
    // passed.
    std::lock_guard lock(mutex_);
    tray = std::move(icon);
    if (!tray_error.empty()) return make_error(tray_error);
    return {};
  }
  void keep_quit_item(std::string_view id) override { (void)note("keep quit item " + std::string(id)); }
  void set_quit_label(std::string_view label) override { (void)note("quit label " + std::string(label)); }
  void set_quit_enabled(bool enabled) override { (void)note(enabled ? "quit enabled" : "quit disabled"); }
  void exit(int exit_code) override { (void)note("exit " + std::to_string(exit_code)); }
  std::vector<std::string> arguments() override { return process_arguments; }
  Result<std::string> data_folder() override {
    (void)note("data folder");
    if (!data_folder_error.empty()) return make_error(data_folder_error);
    return data_folder_;
  }
  Status notify(std::string_view title, std::string_view body) override {
    return note("notify " + std::string(title) + ": " + std::string(body));
  }

  Status show_toast(platform::Notification toast) override {
    std::string call = "toast " + toast.title + ": " + toast.body + (toast.long_duration ? " (long)" : "") +
                       (toast.silent ? " (silent)" : "");
    for (const auto& action : toast.actions) call += " [" + action.id + "=" + action.label + "]";
    (void)note(call);
    // Unlike create_tray_icon, a failing toast is logged but not stored in toasts.
    if (!toast_error.empty()) return make_error(toast_error);
    std::lock_guard lock(mutex_);
    toasts.push_back(std::move(toast));
    return {};
  }

  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Defaults that data_folder and arguments return; a test may overwrite them before a call.
  std::string data_folder_ = R"(C:\Users\student\AppData\Roaming\app.vantoro)";
  std::string data_folder_error;  // data_folder fails with it when set
  std::vector<std::string> process_arguments{R"(C:\Program Files\Vantoro\vantoro.exe)"};
  bool main_window = true;
  std::string menu_error;                      // create_tray_menu fails with it when set
  std::string tray_error;                      // create_tray_icon fails with it when set
  std::string toast_error;                     // show_toast fails with it when set
  std::vector<platform::Notification> toasts;  // shown, with their activation handlers
  TrayIconSetup tray;
  std::function<bool()> close_handler;

 private:
  // Logs first and then fails when main_window is false: show without a window logs "show" and
  // returns `no window "main"`.
  Status window_call(std::string call) {
    (void)note(call);
    if (!main_window) return make_error("no window \"main\"");
    return {};
  }
  // Returns a Status so callers such as notify can pass it on as their own result; it never fails.
  Status note(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    return {};
  }
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

}  // namespace vantoro::desktop
