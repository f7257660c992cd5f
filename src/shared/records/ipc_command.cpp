#include "shared/records/ipc_command.h"

#include "shared/json/variant.h"

namespace vantoro::records {

Result<IpcCommand> read_ipc_command(std::string_view bytes) { return json::from_text<IpcCommand>(bytes); }

Result<std::size_t> read_ipc_command_tag(std::string_view text) {
  json::Reader reader(text);
  std::size_t index = 0;
  if (!json::detail::read_variant_name(reader, kIpcCommandNames, index) || !reader.end()) {
    return make_error(reader.message());
  }
  return index;
}

std::optional<std::size_t> ipc_command_variant_index(std::string_view name) {
  const int index = json::detail::variant_index(kIpcCommandNames, name);
  if (index < 0) return std::nullopt;
  return static_cast<std::size_t>(index);
}

std::string_view ipc_command_name(const IpcCommand& command) { return kIpcCommandNames[command.index()]; }

std::string write_ipc_command(const IpcCommand& command) { return json::to_string(command); }

#define VANTORO_PAYLOAD_READER(name, Type) \
  Result<command::Type> name(std::string_view text) { return json::from_text<command::Type>(text); }

VANTORO_PAYLOAD_READER(read_start_allowlist_mode, StartAllowlistMode)
VANTORO_PAYLOAD_READER(read_start_blocklist_mode, StartBlocklistMode)
VANTORO_PAYLOAD_READER(read_start_website_blocking, StartWebsiteBlocking)
VANTORO_PAYLOAD_READER(read_set_telemetry_context, SetTelemetryContext)
VANTORO_PAYLOAD_READER(read_register_account, RegisterAccount)
VANTORO_PAYLOAD_READER(read_lesson_join, LessonJoin)
VANTORO_PAYLOAD_READER(read_lesson_join_planned, LessonJoinPlanned)
VANTORO_PAYLOAD_READER(read_lesson_decision, LessonDecision)
VANTORO_PAYLOAD_READER(read_get_decisions, GetDecisions)
VANTORO_PAYLOAD_READER(read_get_plan, GetPlan)
VANTORO_PAYLOAD_READER(read_lesson_settings, LessonSettings)
VANTORO_PAYLOAD_READER(read_set_autostart, SetAutostart)
VANTORO_PAYLOAD_READER(read_set_ext_gated_browsers, SetExtGatedBrowsers)

#undef VANTORO_PAYLOAD_READER

}  // namespace vantoro::records
