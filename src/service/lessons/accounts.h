#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http.h"
#include "platform/process.h"
#include "service/runtime/backend_config.h"
#include "shared/records/account.h"
#include "shared/result.h"

// Accounts on this device: the account id in an access token, the device tokens with which the
// service speaks for an account, and which Windows user is signed in with which account.
namespace vantoro::service {

inline constexpr std::string_view kDeviceTokensFile = R"(C:\ProgramData\Vantoro\state\device_tokens.json)";
inline constexpr std::string_view kWindowsUsersFile = R"(C:\ProgramData\Vantoro\state\windows_users.json)";

// Account ids are 36 characters, each a hexadecimal digit or "-".
inline constexpr std::size_t kAccountIdLength = 36;
// A device token the desktop application hands over counts from this length on.
inline constexpr std::size_t kMinDeviceTokenBytes = 32;
inline constexpr std::size_t kDeviceTokenRandomBytes = 32;

// Account id to device token, in byte order of the ids.
using DeviceTokens = std::map<std::string, std::string, std::less<>>;

// The string SID of the user of PROCESS's token; none when it cannot be read.
std::optional<std::string> token_user_sid(const platform::Process& process);

// The string SID of the user signed in at the console; none when there is none or it cannot be
// read.
std::optional<std::string> console_user_sid();

// The account id in an access token (not verified): its payload's "sub", 36 hex digits or "-",
// lower-cased. None for anything else.
std::optional<std::string> decode_jwt_sub(std::string_view access_token);

// True when ID has the account id's form. Account ids name files (the logbooks), so nothing
// else may be used as one.
bool is_account_id(std::string_view id);

// An account id read from a state file: the reader's invalid-value error unless it has the account id's
// form (only such ids are ever stored, so another text is damage).
Status check_stored_account_id(std::string_view id);

// 32 bytes of the system's random generator as 64 lower-case hex digits.
Result<std::string> new_device_token();

// device_tokens.json; missing: empty. A damaged file (a key without the account id's form among them, which
// must never name a logbook) is kept aside and reads as empty.
DeviceTokens read_device_tokens();
// Writes device_tokens.json whole; failures are ignored.
void save_device_tokens(const DeviceTokens& tokens);

// windows_users.json; missing: no user. A damaged file is kept aside and reads as no user.
records::Users read_windows_users();
// Writes windows_users.json whole; failures are ignored.
void save_windows_users(const records::Users& users);

// The desktop application of the Windows user SID reports ACCOUNT signed in or out; a change is
// saved at once.
void bind_account_to_console_user(records::Users& users, std::string_view sid, std::string_view account,
                                  bool signed_in);

// Enrols DEVICE_TOKEN for the account of ACCESS_TOKEN at the backend (enroll_device). The error is
// the client's text, the backend's "message", or "HTTP " and the status.
Status enroll_account_device(std::string_view access_token, std::string_view device_token,
                             platform::HttpClient& client, const BackendConfig& backend);

// What the sign-in needs of the ledger.
class SignInSystem {
 public:
  virtual ~SignInSystem() = default;
  // Sign-ins run one at a time, under this lock.
  virtual std::mutex& sign_in_lock() = 0;
  virtual std::optional<std::string> device_token_for(std::string_view account) = 0;
  // Keeps the token and opens the account's logbook.
  virtual void store_device_token(std::string_view account, const std::string& device_token) = 0;
  virtual void wake_logbook_upload() = 0;
  virtual void wake_plan_refresh() = 0;
};

struct SignInRequest {
  std::string account;
  std::string access_token;
  std::optional<std::string> device_token;
};

// Enrols this device for the account at the backend and keeps a new device token; reports only
// to the service log. Holds the sign-in lock throughout.
void sign_in_account(SignInSystem& system, const std::optional<BackendConfig>& backend,
                     const BackendLimits& limits, const SignInRequest& request);

}  // namespace vantoro::service
