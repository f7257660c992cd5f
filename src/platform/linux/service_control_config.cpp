// Service registration in the registry, as Windows keeps it.
#include <cstring>

#include "platform/linux/scm_store.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/service_control.h"
#include "platform/win_error.h"

namespace vantoro::platform {

namespace {

// Value names under the service's key; the query functions below read back the same names.
constexpr std::string_view kType = "Type";
constexpr std::string_view kStart = "Start";
constexpr std::string_view kErrorControl = "ErrorControl";
constexpr std::string_view kImagePath = "ImagePath";
constexpr std::string_view kGroup = "Group";
constexpr std::string_view kDependOnService = "DependOnService";
constexpr std::string_view kObjectName = "ObjectName";
constexpr std::string_view kDisplayName = "DisplayName";
constexpr std::string_view kDescription = "Description";
constexpr std::string_view kFailureActions = "FailureActions";
constexpr std::string_view kRebootMessage = "RebootMessage";
constexpr std::string_view kFailureCommand = "FailureCommand";
constexpr std::string_view kNonCrashFlag = "FailureActionsOnNonCrashFailures";
constexpr std::string_view kSecurityKey = "Security";
constexpr std::string_view kSecurityValue = "Security";
constexpr std::string_view kDeleteFlag = "DeleteFlag";
// SERVICE_FAILURE_ACTIONS as stored: reset period, reboot message, command, action count, offset of the
// actions (all 32-bit), then the actions as (type, delay) pairs.
constexpr std::uint32_t kActionsOffset = 20;

Registry& registry() { return system_registry(); }

// The service's key, which must exist.
Result<std::string> existing_key(std::string_view name) {
  auto key = scm::service_key(name);
  if (!key) return key.error();
  // A valid but unregistered name fails with kErrorServiceDoesNotExist, while an invalid one keeps
  // the error from service_key.
  if (!registry().key_exists(*key)) return win_error(kErrorServiceDoesNotExist);
  return key;
}

// The Status values are computed as the arguments before this runs, so every registry write in a
// caller's list is attempted; only the first failure in list order is returned.
Status first_failure(std::initializer_list<Status> steps) {
  for (const auto& step : steps) {
    if (!step) return step;
  }
  return {};
}

std::string text_or_empty(const std::string& key, std::string_view name) {
  auto value = registry().get_value(key, name);
  if (!value) return {};
  // A value stored as a number or another non-text type reads as empty.
  if (const std::string* text = value->text()) return *text;
  return {};
}

// Missing or non-numeric values give FALLBACK; numbers are cut to 32 bits.
std::uint32_t number_or(const std::string& key, std::string_view name, std::uint32_t fallback) {
  auto value = registry().get_value(key, name);
  if (!value || !value->number()) return fallback;
  return static_cast<std::uint32_t>(*value->number());
}

// Appends the four bytes of N in the host's byte order; get_u32 reads them back the same way.
void put_u32(std::string& out, std::uint32_t n) {
  char bytes[4];
  std::memcpy(bytes, &n, sizeof bytes);
  out.append(bytes, sizeof bytes);
}

std::uint32_t get_u32(std::string_view bytes, std::size_t at) {
  std::uint32_t n = 0;
  // An offset without four bytes left gives 0 instead of reading past the end.
  if (at + sizeof n <= bytes.size()) std::memcpy(&n, bytes.data() + at, sizeof n);
  return n;
}

}  // namespace

// Returns the accept bit a service must have set to receive CONTROL; the codes 0x7 to 0xA all
// share kAcceptNetBindChange, and any code not listed gives 0.
std::uint32_t accept_flag_for(std::uint32_t control) {
  switch (control) {
    case kControlStop:
      return kAcceptStop;
    case kControlPause:
    case kControlContinue:
      return kAcceptPauseContinue;
    case kControlShutdown:
      return kAcceptShutdown;
    case kControlParamChange:
      return kAcceptParamChange;
    case 0x7:
    case 0x8:
    case 0x9:
    case 0xA:
      return kAcceptNetBindChange;
    case kControlHardwareProfileChange:
      return kAcceptHardwareProfileChange;
    case kControlPowerEvent:
      return kAcceptPowerEvent;
    case kControlSessionChange:
      return kAcceptSessionChange;
    case kControlPreshutdown:
      return kAcceptPreshutdown;
    case kControlTimeChange:
      return kAcceptTimeChange;
    case kControlTriggerEvent:
      return kAcceptTriggerEvent;
    default:
      return 0;
  }
}

Status create_service(std::string_view name, const ServiceConfig& config) {
  auto key = scm::service_key(name);
  if (!key) return key.error();
  // An existing key is refused; DeleteFlag tells a service still waiting for deletion apart from
  // one that is simply registered.
  if (registry().key_exists(*key)) {
    return win_error(scm::marked_for_delete(name) ? kErrorServiceMarkedForDelete : kErrorServiceExists);
  }
  // The binary path is the only field that must be given.
  if (config.binary_path.empty()) return win_error(kErrorInvalidParameter);
  // Group is written only when given; an empty account is stored as LocalSystem and an empty
  // display name as the service's own name.
  return first_failure({
      registry().set_value(*key, kType, RegValue::dword(config.service_type)),
      registry().set_value(*key, kStart, RegValue::dword(config.start_type)),
      registry().set_value(*key, kErrorControl, RegValue::dword(config.error_control)),
      registry().set_value(*key, kImagePath, RegValue::expand_sz(config.binary_path)),
      config.load_order_group.empty()
          ? Status()
          : registry().set_value(*key, kGroup, RegValue::sz(config.load_order_group)),
      registry().set_value(*key, kDependOnService, RegValue::multi_sz(config.dependencies)),
      registry().set_value(*key, kObjectName,
                           RegValue::sz(config.account.empty() ? "LocalSystem" : config.account)),
      registry().set_value(
          *key, kDisplayName,
          RegValue::sz(config.display_name.empty() ? std::string(name) : config.display_name)),
  });
}

Result<ServiceConfig> query_service_config(std::string_view name) {
  auto key = existing_key(name);
  if (!key) return key.error();
  ServiceConfig config;
  // Missing numbers fall back to an own-process, demand-start, normal-error service.
  config.service_type = number_or(*key, kType, kServiceWin32OwnProcess);
  config.start_type = number_or(*key, kStart, kServiceDemandStart);
  config.error_control = number_or(*key, kErrorControl, kServiceErrorNormal);
  config.binary_path = text_or_empty(*key, kImagePath);
  config.load_order_group = text_or_empty(*key, kGroup);
  // Dependencies are kept only when stored as a string list; any other form leaves the list empty.
  if (auto deps = registry().get_value(*key, kDependOnService)) {
    if (auto* list = std::get_if<std::vector<std::string>>(&deps->data)) config.dependencies = *list;
  }
  config.account = text_or_empty(*key, kObjectName);
  config.display_name = text_or_empty(*key, kDisplayName);
  return config;
}

Status change_service_config(std::string_view name, const ServiceConfigChange& change) {
  auto key = existing_key(name);
  if (!key) return key.error();
  // A service waiting for deletion cannot be reconfigured.
  if (scm::marked_for_delete(name)) return win_error(kErrorServiceMarkedForDelete);
  // Writes a value only when the change carries that field, using MAKE, a RegValue factory, for
  // its registry type; absent fields leave the stored value as it is.
  auto put = [&](std::string_view value_name, const auto& field, auto make) -> Status {
    return field ? registry().set_value(*key, value_name, make(*field)) : Status();
  };
  return first_failure({
      put(kType, change.service_type, RegValue::dword),
      put(kStart, change.start_type, RegValue::dword),
      put(kErrorControl, change.error_control, RegValue::dword),
      put(kImagePath, change.binary_path, RegValue::expand_sz),
      put(kGroup, change.load_order_group, RegValue::sz),
      put(kDependOnService, change.dependencies, RegValue::multi_sz),
      put(kObjectName, change.account, RegValue::sz),
      put(kDisplayName, change.display_name, RegValue::sz),
  });
}

Status set_service_description(std::string_view name, std::string_view description) {
  auto key = existing_key(name);
  if (!key) return key.error();
  return registry().set_value(*key, kDescription, RegValue::sz(std::string(description)));
}

Result<std::string> query_service_description(std::string_view name) {
  auto key = existing_key(name);
  if (!key) return key.error();
  return text_or_empty(*key, kDescription);
}

Status set_service_failure_actions(std::string_view name, const FailureActions& actions) {
  auto key = existing_key(name);
  if (!key) return key.error();
  // The header holds the reset period and then two zero words in place of the reboot message and
  // command offsets, since those texts are stored as their own values. Next come the count and
  // offset 20, or 0 when there are no actions. Two actions give 20 + 2 * 8 = 36 bytes.
  std::string bytes;
  put_u32(bytes, actions.reset_period_s);
  put_u32(bytes, 0);
  put_u32(bytes, 0);
  put_u32(bytes, static_cast<std::uint32_t>(actions.actions.size()));
  put_u32(bytes, actions.actions.empty() ? 0 : kActionsOffset);
  for (const auto& action : actions.actions) {
    put_u32(bytes, action.type);
    put_u32(bytes, action.delay_ms);
  }
  return first_failure({
      registry().set_value(*key, kFailureActions, RegValue::binary(bytes)),
      registry().set_value(*key, kRebootMessage, RegValue::sz(actions.reboot_message)),
      registry().set_value(*key, kFailureCommand, RegValue::sz(actions.command)),
  });
}

Result<FailureActions> query_service_failure_actions(std::string_view name) {
  auto key = existing_key(name);
  if (!key) return key.error();
  FailureActions actions;
  actions.reboot_message = text_or_empty(*key, kRebootMessage);
  actions.command = text_or_empty(*key, kFailureCommand);
  auto stored = registry().get_value(*key, kFailureActions);
  const std::string* bytes = stored ? std::get_if<std::string>(&stored->data) : nullptr;
  // A missing value, or one not stored as binary, gives the two texts alone, with reset period 0
  // and no actions.
  if (bytes == nullptr || stored->type != RegType::Binary) return actions;
  actions.reset_period_s = get_u32(*bytes, 0);
  // The count at byte 12 is used only as far as the bytes reach, and the stored offset at byte 16
  // is not read: actions are always taken from byte 20. A count of 3 with 36 bytes yields two
  // actions.
  const std::uint32_t count = get_u32(*bytes, 12);
  for (std::uint32_t i = 0; i < count && kActionsOffset + 8 * (i + 1) <= bytes->size(); ++i) {
    actions.actions.push_back(
        {get_u32(*bytes, kActionsOffset + 8 * i), get_u32(*bytes, kActionsOffset + 8 * i + 4)});
  }
  return actions;
}

Status set_service_failure_actions_flag(std::string_view name, bool on_non_crash_failures) {
  auto key = existing_key(name);
  if (!key) return key.error();
  // Stored as DWORD 1 or 0; query_service_failure_actions_flag treats a missing value as false.
  return registry().set_value(*key, kNonCrashFlag, RegValue::dword(on_non_crash_failures ? 1 : 0));
}

Result<bool> query_service_failure_actions_flag(std::string_view name) {
  auto key = existing_key(name);
  if (!key) return key.error();
  return number_or(*key, kNonCrashFlag, 0) != 0;
}

Status set_service_security(std::string_view name, std::string_view sddl) {
  auto key = existing_key(name);
  if (!key) return key.error();
  // Only the start of the text is checked: it must begin with D:, O:, G: or S:.
  if (!sddl.starts_with("D:") && !sddl.starts_with("O:") && !sddl.starts_with("G:") &&
      !sddl.starts_with("S:")) {
    return win_error(kErrorInvalidParameter);
  }
  // The descriptor lives in a Security subkey, under a value also named Security.
  return registry().set_value(*key + "\\" + std::string(kSecurityKey), kSecurityValue,
                              RegValue::sz(std::string(sddl)));
}

Result<std::string> query_service_security(std::string_view name) {
  auto key = existing_key(name);
  if (!key) return key.error();
  // Gives an empty string when no descriptor was ever set.
  return text_or_empty(*key + "\\" + std::string(kSecurityKey), kSecurityValue);
}

Status delete_service(std::string_view name) {
  auto key = existing_key(name);
  if (!key) return key.error();
  // A second delete of a service that is already marked fails.
  if (scm::marked_for_delete(name)) return win_error(kErrorServiceMarkedForDelete);
  // While the service is not stopped, the key stays and only DeleteFlag is set, so create_service
  // and change_service_config refuse the name meanwhile.
  if (scm::current_status(name).current_state != kServiceStopped) {
    // Removed by its supervisor once it has stopped.
    return registry().set_value(*key, kDeleteFlag, RegValue::dword(1));
  }
  // Run-time files are removed only when the registry key was, so a failed delete keeps the status
  // and lock files.
  auto removed = registry().delete_tree(*key);
  if (removed) scm::remove_runtime_files(name);
  return removed;
}

}  // namespace vantoro::platform
