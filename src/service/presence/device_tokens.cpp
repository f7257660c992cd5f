/*
 * Builds the accounts state at start-up from the stored device tokens and Windows users, opening a
 * logbook for each enrolled account, and records a newly enrolled token, writing the token file at
 * once.
 */
#include "service/presence/device_tokens.h"

#include "service/lessons/accounts.h"

namespace vantoro::service {

AccountsState load_device_tokens(platform::Clock& clock, platform::Registry& registry) {
  AccountsState accounts(clock, registry);
  accounts.device_tokens = read_device_tokens();
  accounts.users = read_windows_users();
  for (const auto& [account, token] : accounts.device_tokens) open_logbook(accounts, account);
  return accounts;
}

void store_device_token(AccountsState& accounts, std::string_view account, const std::string& token) {
  // insert_or_assign means that a second enrolment of the same account replaces the earlier token.
  accounts.device_tokens.insert_or_assign(std::string(account), token);
  save_device_tokens(accounts.device_tokens);
  ensure_logbook_open(accounts, account);
}

}  // namespace vantoro::service
