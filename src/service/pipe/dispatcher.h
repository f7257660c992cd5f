#pragma once

#include <array>
#include <memory>
#include <optional>

#include "service/pipe/peers.h"
#include "service/presence/ledger.h"
#include "service/runtime/backend_config.h"
#include "service/session/session_state.h"
#include "service/sync/telemetry.h"
#include "shared/records/ipc_command.h"
#include "shared/records/ipc_response.h"

namespace vantoro::service {

// Gives a request its meaning and produces its one reply. Never fails as a whole: every refusal
// and every failure it knows of is an Error reply with a German text.
records::IpcResponse handle_command(records::IpcCommand command, const PipePeer& peer,
                                    const std::shared_ptr<SharedSessionState>& session,
                                    const std::shared_ptr<TelemetryState>& telemetry,
                                    const std::shared_ptr<Ledger>& ledger,
                                    const BackendSettings& backend = {});

// The current lesson as GetEnforcementState reports it, from the ledger's summary and the
// lesson the session carries.
records::LessonState build_lesson_state(const CurrentLessonSummary& summary,
                                        const std::optional<records::LessonInfo>& lesson);

// Per request variant (wire index): only the desktop application may send it.
extern const std::array<bool, std::variant_size_v<records::IpcCommand>> kAppOnlyCommands;
// Per request variant: refused while a lesson participation runs.
extern const std::array<bool, std::variant_size_v<records::IpcCommand>> kLessonGatedCommands;

// Per request variant: answered from memory alone, quickly enough for the thread that read it.
extern const std::array<bool, std::variant_size_v<records::IpcCommand>> kQuickCommands;
// Whether PEER's COMMAND is answered quickly (a quick command that the peer may send).
bool answered_quickly(const records::IpcCommand& command, const PipePeer& peer);

inline constexpr std::string_view kNotFromAppLog = "Meldung der UI von einem anderen Prozess verworfen.";
inline constexpr std::string_view kNotFromAppReply = "Nur die Vantoro-App darf das melden.";
inline constexpr std::string_view kForeignTelemetryReply =
    "Telemetrie abgelehnt: Der Service sendet nur an sein eigenes Backend.";
inline constexpr std::string_view kLessonRulesReply =
    "Während einer Lektion gelten die Regeln der Lehrperson.";

}  // namespace vantoro::service
