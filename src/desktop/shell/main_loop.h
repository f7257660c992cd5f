#pragma once

#include <functional>
#include <future>
#include <utility>

// Work handed to the GTK main loop from any thread: the window, the tray and the web view are only touched
// there.
namespace vantoro::desktop {

// Queues WORK to run on the main loop.
void post_to_main_loop(std::function<void()> work);

bool on_main_loop();

// Runs WORK on the main loop and waits for its answer.
template <class T>
T run_on_main_loop(std::function<T()> work) {
  if (on_main_loop()) return work();
  auto task = std::make_shared<std::packaged_task<T()>>(std::move(work));
  auto answer = task->get_future();
  post_to_main_loop([task] { (*task)(); });
  return answer.get();
}

}  // namespace vantoro::desktop
