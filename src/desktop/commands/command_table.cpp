/*
 * Lists every UI command the desktop answers, each bound to its argument record and its body.
 * task_row and inline_row build the rows at compile time. Each row captures the command name, how
 * the command runs, the argument keys in reading order and a binder that reads the JSON arguments
 * and wraps the body. command_table hands the array out as a read-only span.
 */
#include <array>

#include "desktop/commands/binding.h"
#include "desktop/commands/browser_commands.h"
#include "desktop/commands/lesson_commands.h"
#include "desktop/commands/local_commands.h"
#include "desktop/commands/registry.h"
#include "desktop/commands/session_commands.h"
#include "desktop/commands/store_commands.h"
#include "desktop/commands/toast_commands.h"

namespace vantoro::desktop::commands {
namespace {

// A row's Runs value, Task or Inline, tells whoever reads the table how to execute the body.
// read_own_profiles and remove_student_snapshot read the same CacheAccountArgs record. No row here
// is unbuilt, so every name has a binder.
constexpr std::array kCommandTable = {
    task_row<StartAllowlistModeArgs, start_allowlist_mode>("start_allowlist_mode"),
    task_row<StartBlocklistModeArgs, start_blocklist_mode>("start_blocklist_mode"),
    task_row<StartWebsiteBlockingArgs, start_website_blocking>("start_website_blocking"),
    task_row<NoArgs, stop_website_blocking>("stop_website_blocking"),
    task_row<NoArgs, end_session>("end_session"),
    task_row<NoArgs, get_session_status>("get_session_status"),
    task_row<SetTelemetryContextArgs, set_telemetry_context>("set_telemetry_context"),
    task_row<NoArgs, defer_update>("defer_update"),
    task_row<GetPlanArgs, get_plan>("get_plan"),
    task_row<NoArgs, get_lesson>("get_lesson"),
    task_row<NoArgs, refresh_lesson>("refresh_lesson"),
    task_row<LessonJoinArgs, lesson_join>("lesson_join"),
    task_row<LessonJoinPlannedArgs, lesson_join_planned>("lesson_join_planned"),
    task_row<NoArgs, lesson_leave>("lesson_leave"),
    task_row<LessonDecisionArgs, lesson_decision>("lesson_decision"),
    task_row<LessonSettingsArgs, lesson_settings>("lesson_settings"),
    task_row<GetDecisionsArgs, get_decisions>("get_decisions"),
    task_row<RegisterDeviceAccountArgs, register_device_account>("register_device_account"),
    task_row<NoArgs, get_protection_health>("get_protection_health"),
    task_row<NoArgs, heal_protection>("heal_protection"),
    task_row<NoArgs, get_autostart_enabled>("get_autostart_enabled"),
    task_row<SetAutostartEnabledArgs, set_autostart_enabled>("set_autostart_enabled"),
    task_row<WriteUiLogArgs, write_ui_log>("write_ui_log"),
    task_row<NoArgs, get_installed_apps>("get_installed_apps"),
    task_row<GetAppIconsArgs, get_app_icons>("get_app_icons"),
    task_row<ReleaseBrowserArgs, release_browser_for_setup>("release_browser_for_setup"),
    task_row<OpenUrlArgs, open_url_in_browser>("open_url_in_browser"),
    inline_row<CacheAccountArgs, read_own_profiles>("read_own_profiles"),
    inline_row<WriteOwnProfilesArgs, write_own_profiles>("write_own_profiles"),
    inline_row<CacheAccountArgs, remove_student_snapshot>("remove_student_snapshot"),
    inline_row<ProjectClassScheduleArgs, project_class_schedule>("project_class_schedule"),
    inline_row<NoArgs, get_notification_block>("get_notification_block"),
    inline_row<UpcomingSessionArgs, notify_upcoming_teacher_session>("notify_upcoming_teacher_session"),
    inline_row<NoArgs, get_initial_deep_link>("get_initial_deep_link"),
};
// There are 27 task rows plus 7 inline rows. Adding or removing a row without changing this count
// stops the build.
static_assert(kCommandTable.size() == 34);

}  // namespace

// The array has static storage, so the span stays valid for the whole run.
std::span<const CommandRow> command_table() { return kCommandTable; }

}  // namespace vantoro::desktop::commands
