/*
 * Builds the text blocks that sc.exe prints for a service's status, configuration, description and
 * failure actions, plus the one-line success and failure reports. It reads them from the
 * ServiceStatus, ServiceConfig and FailureActions records. Every labelled line goes through field,
 * which pads the label to a fixed column. Numeric codes are shown both as numbers and, through
 * small lookup switches, as their sc.exe names. Each function returns a fresh string and keeps no
 * state. The config, description and failure-action blocks start with their own format_success
 * line, while format_status has none.
 */
#include "platform/linux/sc/sc_output.h"

#include <cstdio>

#include "platform/win_error.h"

namespace vantoro::platform::sc {

namespace {

// Every block line starts with these eight spaces; the capability line of format_status adds more
// to reach its own fixed column.
constexpr std::string_view kIndent = "        ";

// Renders N in lowercase hex with a 0x prefix, e.g. 30000 becomes 0x7530; 16 bytes hold the
// prefix, eight digits of the largest 32-bit value and the terminator.
std::string hex(std::uint32_t n) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%x", n);
  return buffer;
}

// sc.exe prints the service type in hexadecimal without a prefix ("10" for an own process).
std::string bare_hex(std::uint32_t n) { return hex(n).substr(2); }

// Maps the numeric state to the name printed after the number; an unknown state yields an empty
// name, so only the number and its trailing blanks appear.
std::string_view state_name(std::uint32_t state) {
  switch (state) {
    case 1:
      return "STOPPED";
    case 2:
      return "START_PENDING";
    case 3:
      return "STOP_PENDING";
    case 4:
      return "RUNNING";
    case 5:
      return "CONTINUE_PENDING";
    case 6:
      return "PAUSE_PENDING";
    case 7:
      return "PAUSED";
    default:
      return "";
  }
}

// As with state_name, an unknown code gives an empty name rather than an error; start_name and
// error_control_name below behave the same way.
std::string_view type_name(std::uint32_t type) {
  switch (type) {
    case 0x1:
      return "KERNEL_DRIVER";
    case 0x2:
      return "FILE_SYSTEM_DRIVER";
    case 0x10:
      return "WIN32_OWN_PROCESS";
    case 0x20:
      return "WIN32_SHARE_PROCESS";
    default:
      return "";
  }
}

std::string_view start_name(std::uint32_t start) {
  switch (start) {
    case 0:
      return "BOOT_START";
    case 1:
      return "SYSTEM_START";
    case 2:
      return "AUTO_START";
    case 3:
      return "DEMAND_START";
    case 4:
      return "DISABLED";
    default:
      return "";
  }
}

std::string_view error_control_name(std::uint32_t error_control) {
  switch (error_control) {
    case 0:
      return "IGNORE";
    case 1:
      return "NORMAL";
    case 2:
      return "SEVERE";
    case 3:
      return "CRITICAL";
    default:
      return "";
  }
}

// Builds one labelled line: indent, the label padded with spaces to 19 columns, then ": " and the
// value. For "TYPE" that is 15 spaces of padding; an empty label gives 19 spaces, so continuation
// lines such as further dependencies line up under the first value.
std::string field(std::string_view label, std::string_view value) {
  std::string line(kIndent);
  line += label;
  line.append(19 - label.size(), ' ');
  line += ": ";
  line += value;
  line += '\n';
  return line;
}

}  // namespace

// The name is followed by a space, and the TYPE and STATE values end in blanks, exactly as the
// tests pin them.
std::string format_status(std::string_view name, const ServiceStatus& status, bool with_process) {
  const std::uint32_t accepted = status.controls_accepted;
  std::string out = "\nSERVICE_NAME: " + std::string(name) + " \n";
  out += field("TYPE",
               bare_hex(status.service_type) + "  " + std::string(type_name(status.service_type)) + "  ");
  out += field("STATE", std::to_string(status.current_state) + "  " +
                            std::string(state_name(status.current_state)) + " ");
  // The capability line has no label; it spells only the stop, pause/continue and shutdown accept
  // bits as word pairs, and any other accepted controls are not shown.
  out += std::string(kIndent) + "                        (" +
         ((accepted & kAcceptStop) ? "STOPPABLE" : "NOT_STOPPABLE") + ", " +
         ((accepted & kAcceptPauseContinue) ? "PAUSABLE" : "NOT_PAUSABLE") + ", " +
         ((accepted & kAcceptShutdown) ? "ACCEPTS_SHUTDOWN" : "IGNORES_SHUTDOWN") + ")\n";
  // Exit codes appear in decimal and then in hex in parentheses, e.g. 1067 prints as "1067
  // (0x42b)".
  out += field("WIN32_EXIT_CODE",
               std::to_string(status.win32_exit_code) + "  (" + hex(status.win32_exit_code) + ")");
  out += field("SERVICE_EXIT_CODE", std::to_string(status.service_specific_exit_code) + "  (" +
                                        hex(status.service_specific_exit_code) + ")");
  out += field("CHECKPOINT", hex(status.check_point));
  out += field("WAIT_HINT", hex(status.wait_hint_ms));
  // FLAGS is always printed with an empty value.
  if (with_process) {
    out += field("PID", std::to_string(status.process_id));
    out += field("FLAGS", "");
  }
  return out;
}

// TAG is always printed as 0, and here the TYPE value ends in one blank, not two as in
// format_status.
std::string format_config(std::string_view name, const ServiceConfig& config) {
  std::string out = format_success("QueryServiceConfig") + "\nSERVICE_NAME: " + std::string(name) + "\n";
  out +=
      field("TYPE", bare_hex(config.service_type) + "  " + std::string(type_name(config.service_type)) + " ");
  out += field("START_TYPE",
               std::to_string(config.start_type) + "   " + std::string(start_name(config.start_type)));
  out += field("ERROR_CONTROL", std::to_string(config.error_control) + "   " +
                                    std::string(error_control_name(config.error_control)));
  out += field("BINARY_PATH_NAME", config.binary_path);
  out += field("LOAD_ORDER_GROUP", config.load_order_group);
  out += field("TAG", "0");
  out += field("DISPLAY_NAME", config.display_name);
  // With no dependencies a single empty DEPENDENCIES line is still printed; with several, only the
  // first carries the label.
  if (config.dependencies.empty()) {
    out += field("DEPENDENCIES", "");
  } else {
    for (std::size_t i = 0; i < config.dependencies.size(); ++i) {
      out += field(i == 0 ? "DEPENDENCIES" : "", config.dependencies[i]);
    }
  }
  out += field("SERVICE_START_NAME", config.account);
  return out;
}

std::string format_description(std::string_view name, std::string_view description) {
  return format_success("QueryServiceConfig2") + "\nSERVICE_NAME: " + std::string(name) +
         "\nDESCRIPTION:  " + std::string(description) + "\n";
}

// Reset period, reboot message and command are always printed; the FAILURE_ACTIONS label appears
// only on the first action, and with no actions there is no such line.
std::string format_failure_actions(std::string_view name, const FailureActions& actions) {
  std::string out = format_success("QueryServiceConfig2") + "\nSERVICE_NAME: " + std::string(name) + "\n";
  out += std::string(kIndent) + "RESET_PERIOD (in seconds)    : " + std::to_string(actions.reset_period_s) +
         "\n";
  out += std::string(kIndent) + "REBOOT_MESSAGE               : " + actions.reboot_message + "\n";
  out += std::string(kIndent) + "COMMAND_LINE                 : " + actions.command + "\n";
  for (std::size_t i = 0; i < actions.actions.size(); ++i) {
    const FailureAction& a = actions.actions[i];
    // Any action type other than restart, reboot or run command prints as NONE.
    const char* kind = a.type == kActionRestart      ? "RESTART"
                       : a.type == kActionReboot     ? "REBOOT"
                       : a.type == kActionRunCommand ? "RUN PROCESS"
                                                     : "NONE";
    out += std::string(kIndent) +
           (i == 0 ? "FAILURE_ACTIONS              : " : "                               ") + kind +
           " -- Delay = " + std::to_string(a.delay_ms) + " milliseconds.\n";
  }
  return out;
}

std::string format_success(std::string_view call) { return "[SC] " + std::string(call) + " SUCCESS\n"; }

// The code is printed in decimal, followed by a blank line, the text win_error_message gives for
// it and another blank line, as the test shows for 1056.
std::string format_failure(std::string_view call, std::uint32_t code) {
  return "[SC] " + std::string(call) + " FAILED " + std::to_string(code) + ":\n\n" + win_error_message(code) +
         "\n\n";
}

}  // namespace vantoro::platform::sc
