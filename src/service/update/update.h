#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "service/runtime/desktop_app.h"
#include "service/runtime/stop_signal.h"
#include "service/update/update_settings.h"
#include "shared/records/update_feed.h"
#include "shared/result.h"

// Signed updates: the feed is read once an hour, a newer installer is downloaded, checked against the
// built-in minisign key and started once no session, no lesson and no pause asked for by the desktop
// application holds it back. Downloaded code never runs unless its signature verified.
namespace vantoro::service {

// The reply to one GET: status and whole body.
struct UpdateReply {
  long status = 0;
  std::string body;
};

// Everything the update task asks of the system, so that its decisions can be tested without a network,
// processes or real periods.
class UpdateSystem {
 public:
  virtual ~UpdateSystem() = default;
  virtual platform::Clock& clock() = 0;
  virtual void log(std::string_view level, std::string_view message) = 0;
  // Waits PERIOD or until the stop signal comes; true when it came.
  virtual bool wait_or_stop(std::chrono::milliseconds period) = 0;
  // GET with the update client; failures to connect, to receive or in time are errors.
  virtual Result<UpdateReply> get(const std::string& url) = 0;
  // Each read under its own lock, one after the other.
  virtual bool session_active() = 0;
  virtual bool lesson_current() = 0;
  // The desktop application: ended for the installer, started again with "--autostart" afterwards.
  virtual DesktopApp& desktop_app() = 0;
  // Starts PROGRAM with ARGS (without argument 0), without a console window and without waiting for it.
  virtual Status start_program(const std::string& program, const std::vector<std::string>& args) = 0;
};

// When the desktop application last asked for a pause (the clock's interrupt time): one per process, behind
// its own lock.
class UpdateDeferral {
 public:
  void note(platform::Ticks now);
  // A pause was asked for less than WINDOW before NOW.
  bool deferred(platform::Ticks now, std::chrono::seconds window) const;

 private:
  mutable std::mutex mutex_;
  std::optional<platform::Ticks> since_;
};

UpdateDeferral& process_update_deferral();

// The pipe command DeferUpdate: no installer starts for the next 60 s.
void note_update_deferral();

using VersionTriple = std::array<std::uint64_t, 3>;
// "major.minor.patch", each an unsigned decimal with an optional "+"; white space around the text is allowed.
std::optional<VersionTriple> parse_version(std::string_view text);

// Checks INSTALLER against SIGNATURE_TEXT (base64 of a minisign signature file) and PUBLIC_KEY_TEXT (base64
// of a minisign public-key file), and that the trusted comment names the installer of VERSION.
Status verify_installer_signature(std::string_view installer, std::string_view signature_text,
                                  std::string_view public_key_text, std::string_view version);

// The installation folder's "update" folder.
std::optional<std::string> update_dir();

struct UpdateMarker {
  records::Pending pending;
  std::chrono::system_clock::duration age{};
};
// The marker of an installer start by an earlier run, with its age on CLOCK's wall time; an unreadable one is
// deleted.
std::optional<UpdateMarker> read_update_marker(platform::Clock& clock);

// A verified installer waiting for its start.
struct ReadyInstaller {
  std::string version;
  std::string path;
  // The signature it verified with; checked again right before the start.
  std::string signature;
  bool operator==(const ReadyInstaller&) const = default;
};

// Reads the feed and, for a newer version, downloads, verifies and saves its installer in UPDATE_FOLDER.
Result<std::optional<ReadyInstaller>> check_update_feed(const UpdateSettings& settings, UpdateSystem& system,
                                                        const std::string& update_folder);

// The saved installer still is the one that verified: nothing may have replaced it while it was held.
Status recheck_installer(const UpdateSettings& settings, const ReadyInstaller& installer);

// Writes the marker, ends the desktop application and starts the installer; the outcome is logged.
void start_installer(const UpdateSettings& settings, UpdateSystem& system, const ReadyInstaller& installer);

// The task's logic: the marker of an earlier start, then a tick every settings.tick.
class UpdateTask {
 public:
  UpdateTask(UpdateSettings settings, UpdateSystem& system, UpdateDeferral& deferral,
             std::optional<std::string> update_folder);

  // Runs until the stop signal, or ends early without an update folder or feed address.
  void run();

  // The steps of run(), for tests. settle() is false when the stop signal ended the wait.
  bool settle();
  bool prepare();
  void tick();
  const std::optional<ReadyInstaller>& held() const { return held_; }

 private:
  UpdateSettings settings_;
  UpdateSystem& system_;
  UpdateDeferral& deferral_;
  std::optional<std::string> update_folder_;
  std::optional<platform::Ticks> last_check_;
  std::optional<ReadyInstaller> held_;
};

}  // namespace vantoro::service
