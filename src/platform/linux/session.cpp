/*
 * Keeps the console session as a JSON file under the system root's session folder, holding the
 * session id, the user's SID, the as_caller and locked flags and extra environment variables, and
 * answers session queries from it. Every query rereads the file, so a new write takes effect on
 * the next call, and a missing or unparsable file means there is no console session.
 * query_user_token turns the file's SID into a uid. user_environment builds a login-style
 * environment for that token, and start_program_as_user launches a detached program with exactly
 * the environment it is given.
 */
#include "platform/session.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/win_error.h"
#include "shared/json/json.h"

namespace vantoro::platform {

namespace {

constexpr std::string_view kStandInFolder = "/session";
constexpr std::string_view kStandInFile = "/session/console.json";
constexpr std::string_view kDefaultPath = "/usr/local/bin:/usr/bin:/bin";
constexpr std::string_view kDefaultShell = "/bin/sh";
constexpr std::size_t kPasswdBufferSize = 16384;

// The system root plus "/session/console.json", converted by windows_path_of; both reader and
// writer go through this one path.
std::string stand_in_path() { return windows_path_of(system_root() + std::string(kStandInFile)); }

std::optional<ConsoleStandIn> read_stand_in() {
  auto text = read_file(stand_in_path());
  if (!text) return std::nullopt;
  auto document = json::parse(*text);
  if (!document) return std::nullopt;
  ConsoleStandIn console;
  if (const json::Value* id = document->find("session_id")) {
    const json::Number* n = id->as_number();
    // The id must be an unsigned JSON integer below kNoConsoleSession, which is the value meaning
    // "no session"; otherwise the whole file is rejected, while the other fields below are just
    // skipped when their type is wrong.
    if (n == nullptr || n->kind() != json::Number::Kind::Unsigned || n->as_unsigned() >= kNoConsoleSession) {
      return std::nullopt;
    }
    console.session_id = static_cast<std::uint32_t>(n->as_unsigned());
  }
  if (const json::Value* sid = document->find("sid"); sid != nullptr && sid->as_string() != nullptr) {
    console.sid = *sid->as_string();
  }
  if (const json::Value* caller = document->find("as_caller");
      caller != nullptr && caller->as_bool() != nullptr) {
    console.as_caller = *caller->as_bool();
  }
  if (const json::Value* locked = document->find("locked");
      locked != nullptr && locked->as_bool() != nullptr) {
    console.locked = *locked->as_bool();
  }
  if (const json::Value* env = document->find("environment"); env != nullptr && env->as_object() != nullptr) {
    for (const auto& [key, value] : *env->as_object()) {
      // Environment entries whose value is not a string are dropped one by one rather than
      // rejecting the file.
      if (value.as_string() != nullptr) console.environment[key] = *value.as_string();
    }
  }
  return console;
}

}  // namespace

Status write_console_stand_in(const ConsoleStandIn& console) {
  json::Object document;
  document["session_id"] = json::Value(console.session_id);
  if (console.sid) document["sid"] = json::Value(*console.sid);
  document["as_caller"] = json::Value(console.as_caller);
  json::Object env;
  for (const auto& [key, value] : console.environment) env[key] = json::Value(value);
  document["environment"] = json::Value(std::move(env));
  document["locked"] = json::Value(console.locked);
  // The folder is created before each write, and the atomic write means a concurrent reader sees
  // either the old or the new file, never a partial one.
  if (auto folder = create_directories(windows_path_of(system_root() + std::string(kStandInFolder)));
      !folder) {
    return folder;
  }
  return write_file_atomic(stand_in_path(), json::to_pretty_string(json::Value(std::move(document))));
}

std::uint32_t active_console_session_id() {
  auto console = read_stand_in();
  return console ? console->session_id : kNoConsoleSession;
}

std::optional<bool> session_locked(std::uint32_t session_id) {
  auto console = read_stand_in();
  // Asking about any session other than the recorded one gives nullopt, the same as when there is
  // no file at all.
  if (!console || console->session_id != session_id) return std::nullopt;
  return console->locked;
}

Result<UserToken> query_user_token(std::uint32_t session_id) {
  auto console = read_stand_in();
  // A token exists only for the recorded session and only when the file names a SID that
  // uid_for_sid can resolve.
  if (!console || console->session_id != session_id || !console->sid) return win_error(kErrorNoToken);
  auto uid = uid_for_sid(*console->sid);
  if (!uid) return win_error(kErrorNoToken);
  UserToken token;
  token.session_id = session_id;
  token.sid = *console->sid;
  token.uid = *uid;
  token.as_caller = console->as_caller;
  token.extra_environment = console->environment;
  return token;
}

std::map<std::string, std::string> user_environment(const UserToken& token) {
  std::map<std::string, std::string> env;
  env["PATH"] = kDefaultPath;
  env["SHELL"] = kDefaultShell;
  env[std::string(kSystemRootVariable)] = system_root();
  passwd pw{};
  passwd* found = nullptr;
  std::vector<char> buffer(kPasswdBufferSize);
  // With as_caller set, the passwd lookup uses this process's own effective uid instead of the
  // token's uid.
  const uid_t uid = token.as_caller ? ::geteuid() : static_cast<uid_t>(token.uid);
  // If the user has no passwd entry, only the PATH, SHELL and system-root defaults remain, plus
  // the file's variables.
  if (::getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    env["HOME"] = pw.pw_dir;
    env["USER"] = pw.pw_name;
    env["LOGNAME"] = pw.pw_name;
    if (pw.pw_shell != nullptr && *pw.pw_shell != '\0') env["SHELL"] = pw.pw_shell;
  }
  // Variables from the file are applied last, so they override both the defaults and the passwd
  // values.
  for (const auto& [key, value] : token.extra_environment) env[key] = value;
  return env;
}

Result<ProcessId> start_program_as_user(const UserToken& token, std::string_view program,
                                        const std::vector<std::string>& args,
                                        const std::map<std::string, std::string>& environment) {
  LaunchOptions options;
  options.environment = environment;
  // The child gets only ENVIRONMENT, with nothing inherited from this process.
  options.clean_environment = true;
  options.detached = true;
  // Only a process that may switch users starts the program as someone else; otherwise it runs as the caller.
  if (!token.as_caller && ::geteuid() == 0 && token.uid != ::geteuid()) options.uid = token.uid;
  return start_program(program, args, options);
}

}  // namespace vantoro::platform
