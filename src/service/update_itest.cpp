/*
 * Runs the real update task on a background thread against a loopback HTTP server that serves both
 * the update feed and the installer download, then checks what the task leaves on disk. The
 * fixture builds the feed JSON under mutex_, because the server thread reads it in answer() while
 * the test thread may write it; downloads_ is counted under the same lock. Each test calls serve()
 * before start(). stop(), which the destructor also runs, signals the task and joins it before any
 * member is torn down. The installer is a shell script that records its arguments in kRanFile, so
 * an installer run shows up as that file appearing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/winpath.h"
#include "service/ui_launch.h"
#include "service/update.h"
#include "testing/loopback_http.h"
#include "testing/minisign_tool.h"
#include "testing/temp_root.h"

namespace vantoro::service {
namespace {

using namespace std::chrono_literals;

// Windows-style path given to the task as its download folder; the first test expects the
// installer to be saved here as Vantoro-setup.exe.
constexpr std::string_view kUpdateFolder = R"(C:\Program Files\Vantoro\update)";
// Only the script installer writes this file, so its presence shows that the task started the
// installer.
constexpr std::string_view kRanFile = R"(C:\installer-ran)";

// A real update task against a loopback feed, with a shell script as the installer that notes its arguments.
class UpdateLoop : public ::testing::Test {
 protected:
  // root_ is declared first, so it is constructed before keys_ and server_ and destroyed after
  // them.
  UpdateLoop()
      : keys_(R"(C:\keys)"), server_([this](const std::string& request) { return answer(request); }) {
    const std::string ran = platform::host_path(kRanFile).value_or("");
    // The script writes to a .tmp file and then moves it into place, so kRanFile only ever appears
    // complete and a poll never reads half the arguments. printf '%s ' puts a space after every
    // argument, which is why the expected text is "/S /UPDATE " with a trailing space.
    installer_ = "#!/bin/sh\nprintf '%s ' \"$@\" > '" + ran + ".tmp' && mv '" + ran + ".tmp' '" + ran + "'\n";
    settings_.feed_url = server_.base_url() + "/v2/latest.json";
    settings_.public_key = keys_.public_key_base64();
    // A short tick and a zero deferral window let the task act well within eventually()'s bound of
    // about 10 s.
    settings_.tick = 10ms;
    settings_.deferral_window = 0s;
  }
  // Joins the task thread before settings_ and session_, which it uses, are destroyed, even when
  // an assertion ends a test early.
  ~UpdateLoop() override { stop(); }

  // SIGNATURE goes into the feed as given and BODY is what the download returns, so a test can
  // pair a signature with a different body.
  void serve(const std::string& body, const std::string& signature) {
    std::lock_guard lock(mutex_);
    feed_ = R"({"version":"0.3.1","platforms":{"windows-x86_64":{"url":")" + server_.base_url() +
            R"(/Vantoro_0.3.1_x64-setup.exe","signature":")" + signature + R"("}}})";
    served_installer_ = body;
  }
  std::string answer(const std::string& request) {
    std::lock_guard lock(mutex_);
    // The space after the path makes the match exact, so a longer path with the same prefix is not
    // taken for it; every other request gets a 404.
    if (request.starts_with("GET /v2/latest.json ")) return testing::LoopbackHttp::response(200, feed_);
    if (request.starts_with("GET /Vantoro_0.3.1_x64-setup.exe ")) {
      // Counted under mutex_ so that downloads() on the test thread sees every request the server
      // thread has handled.
      ++downloads_;
      return testing::LoopbackHttp::response(200, served_installer_);
    }
    return testing::LoopbackHttp::response(404, "");
  }

  void start() {
    // The receiver moves into the thread and sender_ stays with the fixture for stop(). Each run
    // gets a fresh Ledger, while session_ is shared with the test, which flips its active flag.
    auto [sender, receiver] = make_stop_signal();
    sender_.emplace(std::move(sender));
    task_ = std::thread([this, receiver = std::move(receiver)] {
      run_update_task(settings_, session_, std::make_shared<Ledger>(), receiver, std::string(kUpdateFolder));
    });
  }
  void stop() {
    // Sending true asks the task to end and join waits for it; joinable() covers a stop() before
    // start() and a second stop().
    if (sender_) sender_->send(true);
    if (task_.joinable()) task_.join();
  }
  // Waits (in real time, bounded) until CONDITION holds.
  static bool eventually(const std::function<bool()>& condition) {
    // 2000 rounds of 5 ms bound the wait to about 10 s, with one last check after the final sleep.
    for (int i = 0; i < 2000; ++i) {
      if (condition()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return condition();
  }
  int downloads() {
    std::lock_guard lock(mutex_);
    return downloads_;
  }

  testing::TempRoot root_;
  testing::MinisignTool keys_;
  std::mutex mutex_;
  std::string feed_;
  std::string served_installer_;
  int downloads_ = 0;
  testing::LoopbackHttp server_;
  std::string installer_;
  UpdateSettings settings_;
  std::shared_ptr<SharedSessionState> session_ = std::make_shared<SharedSessionState>();
  std::optional<StopSender> sender_;
  std::thread task_;
};

TEST_F(UpdateLoop, StartsTheSignedInstallerOnceTheSessionEnds) {
  serve(installer_, keys_.sign_base64(installer_, "timestamp:1\tfile:Vantoro_0.3.1_x64-setup.exe"));
  // While the session is active the task may download and save the installer but must not run it
  // yet.
  session_->state.active = true;
  start();
  ASSERT_TRUE(eventually([&] { return downloads() == 1; }));
  const std::string saved = platform::win_join(kUpdateFolder, "Vantoro-setup.exe");
  ASSERT_TRUE(eventually([&] { return platform::path_exists(saved); }));
  EXPECT_FALSE(platform::path_exists(kRanFile));
  {
    // Changed under session_->mutex, because the task thread reads the same state.
    std::lock_guard lock(session_->mutex);
    session_->state.active = false;
  }
  ASSERT_TRUE(eventually([&] { return platform::path_exists(kRanFile); }));
  // The script saw the arguments /S /UPDATE, and the marker names the new version with ui false.
  EXPECT_EQ(platform::read_file(kRanFile).value_or(""), "/S /UPDATE ");
  EXPECT_EQ(platform::read_file(kUpdateMarker).value_or(""), R"({"version":"0.3.1","ui":false})");
  stop();
  // Still one download after the installer ran: the saved file was used and not fetched again.
  EXPECT_EQ(downloads(), 1);
}

TEST_F(UpdateLoop, NeverStartsATamperedInstaller) {
  const std::string tampered = installer_ + "echo tampered\n";
  // The signature covers the original script while the feed serves the tampered one.
  serve(tampered, keys_.sign_base64(installer_, "timestamp:1\tfile:Vantoro_0.3.1_x64-setup.exe"));
  start();
  ASSERT_TRUE(eventually([&] { return downloads() == 1; }));
  stop();
  // Once the tampered body has arrived, the task must refuse it, leaving no run, no update folder
  // and no marker behind.
  EXPECT_FALSE(platform::path_exists(kRanFile));
  EXPECT_FALSE(platform::path_exists(kUpdateFolder));
  EXPECT_FALSE(platform::path_exists(kUpdateMarker));
}

TEST(UiLaunch, ReportsADesktopAppMissingBesideTheService) {
  testing::TempRoot root;
  // Nothing is placed in the fresh TempRoot, so the launch is expected to report Failed.
  EXPECT_EQ(launch_ui_in_session(true), UiLaunch::Failed);
}

}  // namespace
}  // namespace vantoro::service
