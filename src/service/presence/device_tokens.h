#pragma once

#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/registry.h"
#include "service/presence/logbook.h"

// The accounts part at start-up, and a device token kept after an enrolment.
namespace vantoro::service {

// The device tokens and Windows users of the state files (either unreadable: empty), and the
// opened logbook of every account with a device token, in the order of the account ids.
AccountsState load_device_tokens(platform::Clock& clock, platform::Registry& registry);

// Under the accounts lock: keeps TOKEN for ACCOUNT, writes device_tokens.json and opens the
// account's logbook unless it is open.
void store_device_token(AccountsState& accounts, std::string_view account, const std::string& token);

}  // namespace vantoro::service
