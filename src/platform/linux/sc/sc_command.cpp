/*
 * Runs the sc.exe verbs on top of the service-control calls. run_sc lower-cases the verb and
 * dispatches to a query, control or change call on the named service, appending sc.exe-style text
 * to OUT. Every path returns 0 or a Windows error code, which exit_status_for folds into a process
 * exit status. Option words are first parsed into a lower-cased map and then checked. A malformed
 * line yields invalid parameter through usage before any change is written.
 */
#include "platform/linux/sc/sc_command.h"

#include <charconv>
#include <map>
#include <optional>

#include "platform/linux/sc/sc_output.h"
#include "platform/linux/service_supervisor.h"
#include "platform/service_control.h"
#include "platform/win_error.h"
#include "platform/winpath.h"

namespace vantoro::platform::sc {

namespace {

using Options = std::map<std::string, std::string>;  // by lower-cased name, without "="

constexpr std::string_view kOpenService = "OpenService";

// The Windows code of a failure; a refused file or registry access of this machine is Windows' access denied.
std::uint32_t code_of(const Error& error) {
  constexpr std::uint32_t kPermissionDenied = 13;  // EACCES
  constexpr std::uint32_t kNotPermitted = 1;       // EPERM
  // An error without a code counts as invalid parameter; EACCES or EPERM becomes access denied,
  // and any other code passes through unchanged.
  const std::uint32_t code = error_code(error).value_or(kErrorInvalidParameter);
  return code == kPermissionDenied || code == kNotPermitted ? kErrorAccessDenied : code;
}

int fail(std::string& out, std::string_view call, const Error& error) {
  const std::uint32_t code = code_of(error);
  // A missing service is reported by the OpenService step, as sc.exe does.
  const bool open_step =
      code == kErrorServiceDoesNotExist && call.find(kOpenService) == std::string_view::npos;
  // For example, a missing service during "ChangeServiceConfig" prints under OpenService, while
  // "EnumQueryServicesStatus:OpenService" keeps its own name because it already contains that
  // word.
  out += format_failure(open_step ? kOpenService : call, code);
  return static_cast<int>(code);
}

// Reports a malformed command line under VERB with invalid parameter, without calling the service
// manager.
int usage(std::string& out, std::string_view verb) {
  out += format_failure(verb, kErrorInvalidParameter);
  return static_cast<int>(kErrorInvalidParameter);
}

// Accepts decimal, or hex after 0x, only when it fills the whole text: a sign, trailing
// characters, a bare "0x" or a value beyond 32 bits gives nothing.
std::optional<std::uint32_t> parse_number(std::string_view text) {
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  std::uint32_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n, base);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

// "option= value" pairs (also "option=value" in one word). Nothing when the list is malformed.
std::optional<Options> parse_options(const std::vector<std::string>& args, std::size_t from) {
  Options options;
  for (std::size_t i = from; i < args.size(); ++i) {
    const std::size_t eq = args[i].find('=');
    // A word without '=' or starting with '=' makes the whole list malformed, so ["start", "auto"]
    // fails.
    if (eq == std::string::npos || eq == 0) return std::nullopt;
    std::string name = win_lower(args[i].substr(0, eq));
    std::string value = args[i].substr(eq + 1);
    // "start= auto" arrives as two words: an empty value after '=' takes the next word, and a
    // trailing "start=" with nothing after it is malformed.
    if (value.empty()) {
      if (i + 1 >= args.size()) return std::nullopt;
      value = args[++i];
    }
    // Names are lower-cased, so "Start=" and "start=" collide and the last one given wins; values
    // keep their case.
    options[name] = value;
  }
  return options;
}

// delayed-auto yields the same value as auto, so no delayed flag is recorded.
std::optional<std::uint32_t> start_type_of(std::string_view word) {
  const std::string w = win_lower(word);
  if (w == "boot") return 0u;
  if (w == "system") return 1u;
  if (w == "auto" || w == "delayed-auto") return kServiceAutoStart;
  if (w == "demand") return kServiceDemandStart;
  if (w == "disabled") return kServiceDisabled;
  return std::nullopt;
}

std::optional<std::uint32_t> type_of(std::string_view word) {
  const std::string w = win_lower(word);
  if (w == "own" || w == "userown") return kServiceWin32OwnProcess;
  if (w == "share" || w == "usershare") return 0x20u;
  if (w == "kernel") return 0x1u;
  if (w == "filesys") return 0x2u;
  return std::nullopt;
}

std::optional<std::uint32_t> error_control_of(std::string_view word) {
  const std::string w = win_lower(word);
  if (w == "ignore") return 0u;
  if (w == "normal") return 1u;
  if (w == "severe") return 2u;
  if (w == "critical") return 3u;
  return std::nullopt;
}

// Splits on '/' and drops empty pieces: "a//b/" gives [a, b] and "" gives nothing. The failure
// verb reuses this for its kind/delay lists.
std::vector<std::string> split_dependencies(std::string_view text) {
  std::vector<std::string> deps;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t slash = text.find('/', start);
    const std::string_view dep =
        text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (!dep.empty()) deps.emplace_back(dep);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return deps;
}

// Fills CHANGE from the options of create/config; false on an unknown option or value.
bool apply_options(const Options& options, ServiceConfigChange& change) {
  for (const auto& [name, value] : options) {
    if (name == "type") {
      // Assigning the optional and testing it in one step stores the parsed value, or leaves the
      // field empty and fails.
      if (!(change.service_type = type_of(value))) return false;
    } else if (name == "start") {
      if (!(change.start_type = start_type_of(value))) return false;
    } else if (name == "error") {
      if (!(change.error_control = error_control_of(value))) return false;
    } else if (name == "binpath") {
      change.binary_path = value;
    } else if (name == "group") {
      change.load_order_group = value;
    } else if (name == "depend") {
      change.dependencies = split_dependencies(value);
    } else if (name == "obj") {
      change.account = value;
    } else if (name == "displayname") {
      change.display_name = value;
    } else if (name != "password" && name != "tag") {
      return false;
    }
  }
  return true;
}

int create(const std::vector<std::string>& args, std::string& out) {
  auto options = parse_options(args, 2);
  ServiceConfigChange change;
  // binpath is the only required option; without it nothing is created.
  if (!options || !apply_options(*options, change) || !change.binary_path) return usage(out, "CreateService");
  ServiceConfig config;
  // Fields not given keep ServiceConfig's own defaults; the account falls back to LocalSystem and
  // the display name to the service name.
  config.service_type = change.service_type.value_or(config.service_type);
  config.start_type = change.start_type.value_or(config.start_type);
  config.error_control = change.error_control.value_or(config.error_control);
  config.binary_path = *change.binary_path;
  config.load_order_group = change.load_order_group.value_or("");
  config.dependencies = change.dependencies.value_or(std::vector<std::string>{});
  config.account = change.account.value_or("LocalSystem");
  config.display_name = change.display_name.value_or(args[1]);
  if (auto created = create_service(args[1], config); !created)
    return fail(out, "CreateService", created.error());
  out += format_success("CreateService");
  return 0;
}

int config(const std::vector<std::string>& args, std::string& out) {
  auto options = parse_options(args, 2);
  ServiceConfigChange change;
  // Only the named options are set in CHANGE; with no options at all, an empty change is still
  // passed on.
  if (!options || !apply_options(*options, change)) return usage(out, "ChangeServiceConfig");
  if (auto changed = change_service_config(args[1], change); !changed) {
    return fail(out, "ChangeServiceConfig", changed.error());
  }
  out += format_success("ChangeServiceConfig");
  return 0;
}

int failure(const std::vector<std::string>& args, std::string& out) {
  auto options = parse_options(args, 2);
  if (!options) return usage(out, "ChangeServiceConfig2");
  // Starts from the stored failure actions, so options not given keep their values. Option syntax
  // is checked before this read, option values after it.
  auto current = query_service_failure_actions(args[1]);
  if (!current) return fail(out, "ChangeServiceConfig2", current.error());
  FailureActions actions = *current;
  for (const auto& [name, value] : *options) {
    if (name == "reset") {
      auto seconds =
          win_lower(value) == "infinite" ? std::optional<std::uint32_t>(0xFFFFFFFFu) : parse_number(value);
      if (!seconds) return usage(out, "ChangeServiceConfig2");
      actions.reset_period_s = *seconds;
    } else if (name == "reboot") {
      actions.reboot_message = value;
    } else if (name == "command") {
      actions.command = value;
    } else if (name == "actions") {
      // Takes kind/delay pairs, e.g. "restart/60000/run/1000" gives [restart 60000, run 1000]. An
      // odd count is refused, and the new list replaces the old one entirely.
      std::vector<std::string> parts = split_dependencies(value);
      if (parts.size() % 2 != 0) return usage(out, "ChangeServiceConfig2");
      actions.actions.clear();
      for (std::size_t i = 0; i < parts.size(); i += 2) {
        const std::string kind = win_lower(parts[i]);
        auto delay = parse_number(parts[i + 1]);
        // A kind other than restart, reboot or run maps to no action and is refused unless it
        // reads none.
        std::uint32_t type = kind == "restart"  ? kActionRestart
                             : kind == "reboot" ? kActionReboot
                             : kind == "run"    ? kActionRunCommand
                                                : kActionNone;
        if (!delay || (type == kActionNone && kind != "none" && !kind.empty()))
          return usage(out, "ChangeServiceConfig2");
        actions.actions.push_back({type, *delay});
      }
    } else {
      return usage(out, "ChangeServiceConfig2");
    }
  }
  // Nothing is written until every option has passed, so a bad option leaves the stored actions as
  // they were.
  if (auto set = set_service_failure_actions(args[1], actions); !set) {
    return fail(out, "ChangeServiceConfig2", set.error());
  }
  out += format_success("ChangeServiceConfig2");
  return 0;
}

// Names match lower-cased; any other word is tried as a number, so a numeric code such as 0x80 is
// passed on as it is.
std::optional<std::uint32_t> control_code_of(std::string_view word) {
  static const std::map<std::string, std::uint32_t> kNames = {
      {"paramchange", kControlParamChange},
      {"netbindadd", 0x7},
      {"netbindremove", 0x8},
      {"netbindenable", 0x9},
      {"netbinddisable", 0xA},
      {"shutdown", kControlShutdown},
      {"preshutdown", kControlPreshutdown},
      {"power", kControlPowerEvent},
      {"session", kControlSessionChange},
      {"timechange", kControlTimeChange},
      {"interrogate", kControlInterrogate},
      {"stop", kControlStop},
  };
  auto it = kNames.find(win_lower(word));
  if (it != kNames.end()) return it->second;
  return parse_number(word);
}

int control(const std::vector<std::string>& args, std::string& out) {
  // The words are control, name, code and then optional event, data and GUID, hence three to six
  // words.
  if (args.size() < 3 || args.size() > 6) return usage(out, "ControlService");
  auto code = control_code_of(args[2]);
  // A missing event or data word counts as 0.
  std::optional<std::uint32_t> event =
      args.size() > 3 ? parse_number(args[3]) : std::optional<std::uint32_t>(0);
  std::optional<std::uint32_t> data =
      args.size() > 4 ? parse_number(args[4]) : std::optional<std::uint32_t>(0);
  if (!code || !event || !data) return usage(out, "ControlService");
  ControlData control_data;
  // The one data number fills both the session id and the power setting value.
  control_data.session_id = *data;
  control_data.power_setting_value = *data;
  if (*code == kControlPowerEvent && *event == kPowerSettingChange) {
    control_data.power_setting_guid = args.size() > 5 ? args[5] : std::string(kConsoleDisplayStateGuid);
  }
  auto status = control_service(args[1], *code, *event, control_data);
  if (!status) return fail(out, "ControlService", status.error());
  out += format_status(args[1], *status, false);
  return 0;
}

}  // namespace

int run_sc(const std::vector<std::string>& args, const std::string& self, std::string& out) {
  // Every verb needs a service name. Fewer than two words is a usage error, named after the verb,
  // or "sc" when there are no words.
  if (args.size() < 2) return usage(out, args.empty() ? "sc" : args[0]);
  const std::string verb = win_lower(args[0]);
  const std::string& name = args[1];
  if (verb == "query" || verb == "queryex") {
    // Options after the name ("type= service") narrow an enumeration; for one named service they change
    // nothing.
    auto status = query_service_status(name);
    // This call name already contains OpenService, so fail keeps it for a missing service.
    if (!status) return fail(out, "EnumQueryServicesStatus:OpenService", status.error());
    out += format_status(name, *status, verb == "queryex");
    return 0;
  }
  if (verb == "qc") {
    auto config = query_service_config(name);
    if (!config) return fail(out, "QueryServiceConfig", config.error());
    out += format_config(name, *config);
    return 0;
  }
  if (verb == "qdescription") {
    auto description = query_service_description(name);
    if (!description) return fail(out, "QueryServiceConfig2", description.error());
    out += format_description(name, *description);
    return 0;
  }
  if (verb == "qfailure") {
    auto actions = query_service_failure_actions(name);
    if (!actions) return fail(out, "QueryServiceConfig2", actions.error());
    out += format_failure_actions(name, *actions);
    return 0;
  }
  if (verb == "sdshow") {
    auto sddl = query_service_security(name);
    if (!sddl) return fail(out, "QueryServiceObjectSecurity", sddl.error());
    // The SDDL string is printed framed by newlines.
    out += "\n" + *sddl + "\n";
    return 0;
  }
  if (verb == "start") {
    // Words after the name become start arguments; SELF is this tool's own path, handed on to
    // start_service.
    auto status = start_service(name, {args.begin() + 2, args.end()}, self);
    if (!status) return fail(out, "StartService", status.error());
    out += format_status(name, *status, true);
    return 0;
  }
  if (verb == "stop" || verb == "interrogate") {
    // stop and interrogate take no words beyond the name.
    if (args.size() != 2) return usage(out, "ControlService");
    auto status = control_service(name, verb == "stop" ? kControlStop : kControlInterrogate);
    if (!status) return fail(out, "ControlService", status.error());
    out += format_status(name, *status, false);
    return 0;
  }
  if (verb == "control") return control(args, out);
  if (verb == "create") return create(args, out);
  if (verb == "config") return config(args, out);
  if (verb == "failure") return failure(args, out);
  if (verb == "delete") {
    if (auto deleted = delete_service(name); !deleted) return fail(out, "DeleteService", deleted.error());
    out += format_success("DeleteService");
    return 0;
  }
  if (verb == "description") {
    std::string text;
    // The description is the remaining words joined by single spaces; with none it is empty.
    for (std::size_t i = 2; i < args.size(); ++i) text += (i > 2 ? " " : "") + args[i];
    if (auto set = set_service_description(name, text); !set)
      return fail(out, "ChangeServiceConfig2", set.error());
    out += format_success("ChangeServiceConfig2");
    return 0;
  }
  if (verb == "failureflag") {
    // Without a value the flag is 1; only 0 or 1 is accepted, and more than one value word is
    // refused.
    auto flag = args.size() == 3 ? parse_number(args[2]) : std::optional<std::uint32_t>(1);
    if (!flag || *flag > 1 || args.size() > 3) return usage(out, "ChangeServiceConfig2");
    if (auto set = set_service_failure_actions_flag(name, *flag == 1); !set) {
      return fail(out, "ChangeServiceConfig2", set.error());
    }
    out += format_success("ChangeServiceConfig2");
    return 0;
  }
  if (verb == "sdset") {
    if (args.size() != 3) return usage(out, "SetServiceObjectSecurity");
    if (auto set = set_service_security(name, args[2]); !set) {
      return fail(out, "SetServiceObjectSecurity", set.error());
    }
    out += format_success("SetServiceObjectSecurity");
    return 0;
  }
  // An unknown verb is reported as typed, not lower-cased.
  return usage(out, args[0]);
}

// Folds a code into the 0–255 exit range; a nonzero code with remainder 0 becomes 1 so it still
// reads as failure. For example, 1060 gives 36 and 512 gives 1.
int exit_status_for(int code) {
  constexpr int kExitCodeRange = 256;
  if (code == 0) return 0;
  return code % kExitCodeRange == 0 ? 1 : code % kExitCodeRange;
}

}  // namespace vantoro::platform::sc
