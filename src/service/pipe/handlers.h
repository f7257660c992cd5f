/*
 * Declares the dispatcher's request handlers, each taking a Context and, where the variant carries
 * data, the decoded request, and returning an IpcResponse. Context bundles the state every handler
 * may touch (calling peer, shared session, telemetry, ledger, backend settings), so handler
 * signatures stay uniform. The inline success and error helpers build the two text-only reply
 * shapes handlers commonly return.
 */
#pragma once

// The dispatcher's handlers, one per request variant, behind the gates of handle_command.

#include <memory>

#include "service/pipe/peers.h"
#include "service/presence/ledger.h"
#include "service/runtime/backend_config.h"
#include "service/session/session_state.h"
#include "service/sync/telemetry.h"
#include "shared/records/ipc_command.h"
#include "shared/records/ipc_response.h"

namespace vantoro::service::dispatch {

// Holds only references, so the caller must keep the peer, session, telemetry, ledger pointer and
// settings alive for the whole handler call; a Context must not outlive the dispatch that built
// it.
struct Context {
  const PipePeer& peer;
  SharedSessionState& session;
  TelemetryState& telemetry;
  // A reference to the caller's shared_ptr, not a copy: a handler that needs the ledger beyond the
  // call must copy the pointer itself.
  const std::shared_ptr<Ledger>& ledger;
  const BackendSettings& backend;
};

using records::IpcResponse;
namespace cmd = records::command;

// Sessions, website rules, status and the desktop application's reports.
IpcResponse start_allowlist_mode(Context& c, cmd::StartAllowlistMode request);
IpcResponse start_blocklist_mode(Context& c, cmd::StartBlocklistMode request);
IpcResponse end_session(Context& c);
IpcResponse start_website_blocking(Context& c, cmd::StartWebsiteBlocking request);
IpcResponse stop_website_blocking(Context& c);
IpcResponse get_web_rules(Context& c);
IpcResponse get_session_status(Context& c);
IpcResponse get_enforcement_state(Context& c);
IpcResponse heartbeat(Context& c);
IpcResponse get_health(Context& c);
IpcResponse set_ext_gated_browsers(Context& c, cmd::SetExtGatedBrowsers request);

// Accounts, lessons, decisions and plans.
IpcResponse register_account(Context& c, cmd::RegisterAccount request);
IpcResponse lesson_join(Context& c, cmd::LessonJoin request);
IpcResponse lesson_join_planned(Context& c, cmd::LessonJoinPlanned request);
IpcResponse lesson_leave(Context& c);
IpcResponse lesson_decision(Context& c, cmd::LessonDecision request);
IpcResponse get_decisions(Context& c, cmd::GetDecisions request);
IpcResponse get_plan(Context& c, cmd::GetPlan request);
IpcResponse lesson_settings(Context& c, cmd::LessonSettings request);

// Both helpers move the text into the single-field Success or Error record, which converts
// implicitly to the IpcResponse variant.
inline IpcResponse success(std::string text) { return records::response::Success{{std::move(text)}}; }
inline IpcResponse error(std::string text) { return records::response::Error{{std::move(text)}}; }

}  // namespace vantoro::service::dispatch
