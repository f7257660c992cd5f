/*
 * Implements the windowless application. Events and notifications are written as lines on the
 * console's error stream. exit calls std::exit, and requests for a window or a data folder come
 * back as errors.
 */
#include "desktop/invoke/headless_app.h"

#include <cstdlib>
#include <string>

namespace vantoro::desktop {

void HeadlessApp::emit(std::string_view event, std::string_view payload_json) {
  console_.print_error("[event] " + std::string(event) + " " + std::string(payload_json));
}

void HeadlessApp::exit(int exit_code) { std::exit(exit_code); }

Status HeadlessApp::no_window() { return make_error("Kein Fenster"); }

Result<std::string> HeadlessApp::data_folder() { return make_error("Kein Datenordner ohne Fenster"); }

Status HeadlessApp::notify(std::string_view title, std::string_view body) {
  console_.print_error("[notification] " + std::string(title) + ": " + std::string(body));
  return {};
}

// A toast is shown as a plain notification line made of its title and body.
Status HeadlessApp::show_toast(platform::Notification toast) { return notify(toast.title, toast.body); }

}  // namespace vantoro::desktop
