/*
 * Drives the update task. UpdateTask::run settles the marker of an earlier installer start and
 * clears the update folder. It then ticks: each tick checks the feed at most once per feed period
 * and holds one verified installer until no session, lesson or recent pause request blocks it. The
 * one per-process UpdateDeferral records pause requests on the interrupt-time clock.
 */
#include "service/update/update.h"

#include "platform/files.h"
#include "platform/winpath.h"
#include "service/runtime/processes.h"
#include "service/runtime/service_log.h"
#include "service/runtime/state_dir.h"
#include "service/runtime/state_file.h"

namespace vantoro::service {

void UpdateDeferral::note(platform::Ticks now) {
  std::lock_guard lock(mutex_);
  since_ = now;
}

bool UpdateDeferral::deferred(platform::Ticks now, std::chrono::seconds window) const {
  std::lock_guard lock(mutex_);
  // Nothing noted means no deferral. With a note at tick T and a 60 s window, T+59 s is deferred
  // and T+60 s is not.
  return since_ && now < *since_ + window;
}

UpdateDeferral& process_update_deferral() {
  static UpdateDeferral deferral;
  return deferral;
}

void note_update_deferral() { process_update_deferral().note(platform::system_clock().interrupt_time()); }

std::optional<std::string> update_dir() {
  auto dir = install_dir();
  if (!dir) return std::nullopt;
  return platform::win_join(*dir, kUpdateFolderName);
}

std::optional<UpdateMarker> read_update_marker(platform::Clock& clock) {
  auto info = platform::file_info(kUpdateMarker);
  if (!info.ok()) return std::nullopt;
  // A damaged marker is kept aside, not deleted: it may be the only trace of an update that did not finish.
  auto pending = load_own_state_file(OwnStateFile<records::Pending>{kUpdateMarker});
  if (!pending) return std::nullopt;
  // A modification time ahead of the wall clock would give a negative age, so the age is clamped
  // to zero.
  const auto age = clock.wall_now() - info->modified;
  return UpdateMarker{std::move(*pending),
                      age.count() > 0 ? age : std::chrono::system_clock::duration::zero()};
}

void start_installer(const UpdateSettings& settings, UpdateSystem& system, const ReadyInstaller& installer) {
  // The running desktop processes are read first, so the marker records whether the application
  // must be started again. The marker is written before anything is ended.
  const std::vector<std::uint32_t> ui_pids = system.desktop_app().running_pids();
  const bool ui = !ui_pids.empty();
  if (!ensure_state_dir() ||
      !write_service_file(kUpdateMarker, json::to_string(records::Pending{installer.version, ui})).ok()) {
    system.log(kLevelError, "[update] Installer nicht gestartet: Markierung nicht geschrieben.");
    return;
  }
  for (std::uint32_t pid : ui_pids)
    system.desktop_app().end(pid, settings.ui_exit_code, settings.ui_exit_wait);
  const std::vector<std::string> args(std::begin(kInstallerArguments), std::end(kInstallerArguments));
  // If the installer does not start, the marker is removed and a desktop application that was
  // ended is launched again.
  if (auto started = system.start_program(installer.path, args); !started.ok()) {
    (void)platform::remove_file(kUpdateMarker);
    system.log(kLevelError, "[update] Installer nicht gestartet: " + started.message());
    if (ui) (void)system.desktop_app().launch(true);
    return;
  }
  system.log(kLevelInfo, "[update] Installer gestartet.");
}

UpdateTask::UpdateTask(UpdateSettings settings, UpdateSystem& system, UpdateDeferral& deferral,
                       std::optional<std::string> update_folder)
    : settings_(std::move(settings)),
      system_(system),
      deferral_(deferral),
      update_folder_(std::move(update_folder)) {}

void UpdateTask::run() {
  if (!settle() || !prepare()) return;
  for (;;) {
    tick();
    if (system_.wait_or_stop(settings_.tick)) return;
  }
}

bool UpdateTask::settle() {
  // No installer starts in the first moments of the task: the desktop application may be about to ask for a
  // pause.
  deferral_.note(system_.clock().interrupt_time());
  auto marker = read_update_marker(system_.clock());
  if (!marker) return true;
  const records::Pending& pending = marker->pending;
  // A marker naming a version other than the running one means the installer has not finished. The
  // task waits out the rest of marker_wait (6 minutes for a 10 minute wait and a 4 minute old
  // marker), then logs the update as unfinished. A matching version skips the wait.
  if (pending.version != settings_.current_version) {
    system_.log(kLevelInfo, "[update] Update auf " + pending.version + " läuft, warte auf den Installer.");
    const auto wait =
        std::chrono::duration_cast<std::chrono::milliseconds>(settings_.marker_wait - marker->age);
    if (wait.count() > 0 && system_.wait_or_stop(wait)) return false;
    system_.log(kLevelError, "[update] Update auf " + pending.version + " nicht abgeschlossen.");
  }
  (void)platform::remove_file(kUpdateMarker);
  if (pending.ui) {
    system_.log(kLevelInfo, "[update] Starte die UI wieder.");
    (void)system_.desktop_app().launch(true);
  }
  return true;
}

bool UpdateTask::prepare() {
  if (!update_folder_ || settings_.feed_url.empty()) return false;
  // A downloaded installer never outlives a restart.
  (void)platform::remove_tree(*update_folder_);
  return true;
}

void UpdateTask::tick() {
  const platform::Ticks now = system_.clock().interrupt_time();
  // last_check_ is set before the check, so a failed check also waits a full feed_period; while an
  // installer is held, no feed check runs.
  if (!held_ && (!last_check_ || now >= *last_check_ + settings_.feed_period)) {
    last_check_ = now;
    auto checked = check_update_feed(settings_, system_, *update_folder_);
    if (checked.ok()) {
      // A successful check that finds no newer version stores an empty value, so nothing is held.
      held_ = std::move(*checked);
    } else {
      system_.log(kLevelError, "[update] " + checked.message());
    }
  }
  // The clock is read again because the feed check may have taken long. A blocked installer stays
  // held for later ticks.
  if (!held_ || system_.session_active() || system_.lesson_current() ||
      deferral_.deferred(system_.clock().interrupt_time(), settings_.deferral_window)) {
    return;
  }
  // The installer is taken out before the recheck, so a replaced or unreadable file is dropped and
  // deleted, and a later feed check can fetch it again.
  const ReadyInstaller installer = std::move(*held_);
  held_.reset();
  if (auto unchanged = recheck_installer(settings_, installer); !unchanged.ok()) {
    (void)platform::remove_file(installer.path);
    system_.log(kLevelError, "[update] " + unchanged.message());
    return;
  }
  start_installer(settings_, system_, installer);
}

}  // namespace vantoro::service
