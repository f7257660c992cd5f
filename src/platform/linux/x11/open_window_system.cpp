/*
 * Picks the window system: an existing model file always wins, otherwise an X11 connection to a
 * non-empty DISPLAY, falling back to the model system when DISPLAY is unset, empty or does not
 * answer.
 */
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/linux/window_model.h"
#include "platform/linux/x11/x11_window_system.h"
#include "platform/window_system.h"

namespace vantoro::platform {

std::unique_ptr<WindowSystem> open_window_system() {
  if (!path_exists(window_model_path())) {
    if (auto display = environment_variable("DISPLAY"); display && !display->empty()) {
      if (auto x11 = open_x11_window_system(*display)) return std::move(*x11);
    }
  }
  return std::make_unique<ModelWindowSystem>();
}

}  // namespace vantoro::platform
