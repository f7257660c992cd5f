#include "service/update/update.h"

#include "platform/files.h"
#include "platform/winpath.h"
#include "service/runtime/processes.h"
#include "service/runtime/service_log.h"

namespace vantoro::service {
namespace {

constexpr std::uint64_t kTicksPer100nsPerMs = 10'000;

std::uint64_t elapsed_ms(std::uint64_t since, std::uint64_t now) { return now > since ? now - since : 0; }

}  // namespace

void UpdateDeferral::note(std::uint64_t now_ms) {
  std::lock_guard lock(mutex_);
  since_ms_ = now_ms;
}

bool UpdateDeferral::deferred(std::uint64_t now_ms, std::chrono::seconds window) const {
  std::lock_guard lock(mutex_);
  if (!since_ms_) return false;
  const auto whole_seconds = static_cast<std::int64_t>(elapsed_ms(*since_ms_, now_ms) / 1000);
  return whole_seconds < window.count();
}

UpdateDeferral& process_update_deferral() {
  static UpdateDeferral deferral;
  return deferral;
}

std::uint64_t update_monotonic_ms(platform::Clock& clock) {
  return clock.interrupt_time_100ns() / kTicksPer100nsPerMs;
}

void note_update_deferral() { process_update_deferral().note(update_monotonic_ms(platform::system_clock())); }

bool update_deferred() {
  return process_update_deferral().deferred(update_monotonic_ms(platform::system_clock()),
                                            UpdateSettings{}.deferral_window);
}

std::optional<std::string> update_dir() {
  auto dir = install_dir();
  if (!dir) return std::nullopt;
  return platform::win_join(*dir, kUpdateFolderName);
}

std::optional<UpdateMarker> read_update_marker(platform::Clock& clock) {
  auto info = platform::file_info(kUpdateMarker);
  if (!info.ok()) return std::nullopt;
  auto text = platform::read_file(kUpdateMarker);
  auto pending = text.ok() ? json::from_text<records::Pending>(*text) : make_error("");
  if (!pending.ok()) {
    (void)platform::remove_file(kUpdateMarker);
    return std::nullopt;
  }
  const auto age = clock.wall_now() - info->modified;
  return UpdateMarker{std::move(*pending),
                      age.count() > 0 ? age : std::chrono::system_clock::duration::zero()};
}

void start_installer(const UpdateSettings& settings, UpdateSystem& system, const ReadyInstaller& installer) {
  const std::vector<std::uint32_t> ui_pids = system.running_ui_pids();
  const bool ui = !ui_pids.empty();
  // A missing state folder shows in the marker's write below.
  (void)platform::create_directories(kStateDir);
  if (!platform::write_file(kUpdateMarker, json::to_string(records::Pending{installer.version, ui})).ok()) {
    system.log(kLevelError, "[update] Installer nicht gestartet: Markierung nicht geschrieben.");
    return;
  }
  for (std::uint32_t pid : ui_pids) system.end_ui_process(pid, settings.ui_exit_wait);
  const std::vector<std::string> args(std::begin(kInstallerArguments), std::end(kInstallerArguments));
  if (auto started = system.start_program(installer.path, args); !started.ok()) {
    (void)platform::remove_file(kUpdateMarker);
    system.log(kLevelError, "[update] Installer nicht gestartet: " + started.message());
    if (ui) system.launch_ui();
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
  deferral_.note(update_monotonic_ms(system_.clock()));
  auto marker = read_update_marker(system_.clock());
  if (!marker) return true;
  const records::Pending& pending = marker->pending;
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
    system_.launch_ui();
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
  const std::uint64_t now = update_monotonic_ms(system_.clock());
  const auto period = static_cast<std::uint64_t>(settings_.feed_period.count());
  if (!held_ && (!last_check_ms_ || elapsed_ms(*last_check_ms_, now) >= period)) {
    last_check_ms_ = now;
    auto checked = check_update_feed(settings_, system_, *update_folder_);
    if (checked.ok()) {
      held_ = std::move(*checked);
    } else {
      system_.log(kLevelError, "[update] " + checked.message());
    }
  }
  if (!held_ || system_.session_active() || system_.lesson_current() ||
      deferral_.deferred(update_monotonic_ms(system_.clock()), settings_.deferral_window)) {
    return;
  }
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
