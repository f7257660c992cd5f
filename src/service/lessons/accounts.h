#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace vantoro::service {

// The presence ledger; the lesson poll and the sign-in hold it without looking inside.
struct Ledger;

// Account ids are 36 characters, each a hexadecimal digit or "-".
inline constexpr std::size_t kAccountIdLength = 36;

// The string SID of the user of PROCESS's token; none when it cannot be read.
std::optional<std::string> token_user_sid(const platform::Process& process);

// The account id in an access token: its payload's "sub", a string of exactly 36 characters,
// lower-cased. None for anything else.
std::optional<std::string> decode_jwt_sub(std::string_view access_token);

// True when ID has the account id's form. Account ids name files (the logbooks), so nothing
// else may be used as one.
bool is_account_id(std::string_view id);

// Enrols this device for ACCOUNT with the backend and keeps its device token; reports through
// the service log only. Without a built-in backend there is nothing to enrol with.
void sign_in_account(std::shared_ptr<Ledger> ledger, std::string account, std::string access_token,
                     std::optional<std::string> device_token);

}  // namespace vantoro::service
