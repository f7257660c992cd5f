/*
 * Integration tests that run the real update task on its own thread against a test feed. The
 * feed's installer is a script that writes its arguments to kRanFile. UpdateLoop points the
 * settings at the feed and its public key, polls every 10 ms and sets no deferral window. start()
 * runs the task with a fresh Ledger and a fixed update folder. stop() sends the stop signal and
 * joins the thread, and the destructor calls it so a failed assertion still ends the thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/winpath.h"
#include "service/core/update_system.h"
#include "service/runtime/desktop_app.h"
#include "testing/eventually.h"
#include "testing/file_text.h"
#include "testing/temp_root.h"
#include "testing/update_feed.h"

namespace vantoro::service {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kUpdateFolder = R"(C:\Program Files\Vantoro\update)";
constexpr std::string_view kRanFile = R"(C:\installer-ran)";

// A real update task against a loopback feed, with a shell script as the installer that notes its arguments.
class UpdateLoop : public ::testing::Test {
 protected:
  UpdateLoop() {
    settings_.feed_url = feed_.feed_url();
    settings_.public_key = feed_.public_key();
    // A short tick keeps each poll quick, so the eventually() waits below finish early.
    settings_.tick = 10ms;
    settings_.deferral_window = 0s;
  }
  ~UpdateLoop() override { stop(); }

  void start() {
    auto [sender, receiver] = make_stop_signal();
    sender_.emplace(std::move(sender));
    task_ = std::thread([this, receiver = std::move(receiver)] {
      run_update_task(settings_, session_, std::make_shared<Ledger>(), receiver, std::string(kUpdateFolder));
    });
  }
  // Safe to call more than once, and also when start() never ran. The test and then the destructor
  // may both call it.
  void stop() {
    if (sender_) sender_->send(true);
    if (task_.joinable()) task_.join();
  }
  int downloads() const { return feed_.downloads(); }

  testing::TempRoot root_;
  testing::UpdateFeed feed_{R"(C:\keys)", kRanFile};
  UpdateSettings settings_;
  std::shared_ptr<SharedSessionState> session_ = std::make_shared<SharedSessionState>();
  std::optional<StopSender> sender_;
  std::thread task_;
};

TEST_F(UpdateLoop, StartsTheSignedInstallerOnceTheSessionEnds) {
  feed_.offer(feed_.installer(), feed_.installer());
  // The session is active before the task starts, so the download may happen but the installer
  // must not run yet.
  session_->state.active = true;
  start();
  ASSERT_TRUE(testing::eventually([&] { return downloads() == 1; }));
  const std::string saved = platform::win_join(kUpdateFolder, "Vantoro-setup.exe");
  ASSERT_TRUE(testing::eventually([&] { return platform::path_exists(saved); }));
  EXPECT_FALSE(platform::path_exists(kRanFile));
  {
    // The flag is cleared under the session mutex because the task thread reads it.
    std::lock_guard lock(session_->mutex);
    session_->state.active = false;
  }
  ASSERT_TRUE(testing::eventually([&] { return platform::path_exists(kRanFile); }));
  EXPECT_EQ(testing::read_or_empty(kRanFile), "/S /UPDATE ");
  EXPECT_EQ(testing::read_or_empty(kUpdateMarker), R"({"version":"0.3.1","ui":false})");
  stop();
  // The download count is still one after the install, so the task did not fetch the installer
  // again.
  EXPECT_EQ(downloads(), 1);
}

TEST_F(UpdateLoop, NeverStartsATamperedInstaller) {
  // The first installer gets an extra line appended, while the second stays the original one.
  feed_.offer(feed_.installer() + "echo tampered\n", feed_.installer());
  start();
  ASSERT_TRUE(testing::eventually([&] { return downloads() == 1; }));
  stop();
  EXPECT_FALSE(platform::path_exists(kRanFile));
  // After a refused installer, neither the update folder nor the marker exists.
  EXPECT_FALSE(platform::path_exists(kUpdateFolder));
  EXPECT_FALSE(platform::path_exists(kUpdateMarker));
}

TEST(UiLaunch, ReportsADesktopAppMissingBesideTheService) {
  testing::TempRoot root;
  // Inside an empty TempRoot there is no desktop app beside the service, so the launch reports
  // Failed.
  EXPECT_EQ(launch_ui_in_session(true), UiLaunch::Failed);
}

}  // namespace
}  // namespace vantoro::service
