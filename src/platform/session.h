#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "shared/result.h"

// The console session and its user: which session is at the physical console, who is signed in there, and
// starting a program as that user in that session (WTSGetActiveConsoleSessionId, WTSQueryUserToken,
// CreateEnvironmentBlock, CreateProcessAsUserW).
//
// On this machine the console is described by a stand-in file, <root>/session/console.json:
//   {"session_id": 1, "sid": "S-1-5-21-0-0-0-1000", "as_caller": false, "environment": {"DISPLAY": ":0"},
//    "locked": false}
// No file means no console session; a session without "sid" has nobody signed in; "locked" says whether the
// session shows the lock screen (WTS_SESSIONSTATE_LOCK), false when missing. The user is the uid the SID
// names (platform/process.h). Programs start as that user when this process may switch users and "as_caller"
// is false; otherwise they start as the caller's own user. "environment" is added to the user's environment
// block.
namespace vantoro::platform {

// WTSGetActiveConsoleSessionId when no session is attached to the console.
inline constexpr std::uint32_t kNoConsoleSession = 0xFFFFFFFF;

// The stand-in file's content.
struct ConsoleStandIn {
  std::uint32_t session_id = 1;
  std::optional<std::string> sid;
  bool as_caller = false;
  std::map<std::string, std::string> environment;
  bool locked = false;
};

// Writes the stand-in file (for tests and for the run script).
Status write_console_stand_in(const ConsoleStandIn& console);

// The session at the console, or kNoConsoleSession.
std::uint32_t active_console_session_id();

// Whether SESSION_ID is locked (WTSQuerySessionInformationW, WTSSessionInfoEx); none when there is no such
// session.
std::optional<bool> session_locked(std::uint32_t session_id);

// The token of the user signed in at a session.
struct UserToken {
  std::uint32_t session_id = 0;
  std::string sid;
  std::uint32_t uid = 0;
  bool as_caller = false;
  std::map<std::string, std::string> extra_environment;
};

// The user signed in at SESSION_ID; fails with 1008 (ERROR_NO_TOKEN) when nobody is.
Result<UserToken> query_user_token(std::uint32_t session_id);

// The user's own environment block (not the caller's): HOME, USER, LOGNAME, SHELL, PATH of the account, the
// system root, and the stand-in's additions.
std::map<std::string, std::string> user_environment(const UserToken& token);

// Starts PROGRAM (a Windows path) with ARGS as the token's user with ENVIRONMENT only, detached from the
// caller.
Result<ProcessId> start_program_as_user(const UserToken& token, std::string_view program,
                                        const std::vector<std::string>& args,
                                        const std::map<std::string, std::string>& environment);

}  // namespace vantoro::platform
