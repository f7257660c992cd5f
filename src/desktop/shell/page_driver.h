#pragma once

#include <string>

#include "desktop/shell/web_view.h"

// Test builds only: a socket through which tests run script in the page, as the front end would.
namespace vantoro::desktop {

// Names the driver's socket; unset: no driver.
inline constexpr const char* kPageDriverVariable = "VANTORO_TEST_DRIVER";

// Listens on SOCKET_PATH (owner-only) for the life of the process. Each request line is the body of an async
// function run in the main frame's page world; each answer is one line, {"ok":<JSON>} or {"rejected":<JSON>}
// (an Error as {"error":"<text>"}).
void start_page_driver(const std::string& socket_path, WebView& view);

}  // namespace vantoro::desktop
