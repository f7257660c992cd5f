/*
 * Signs this device in for an account and keeps the per-account device tokens and the Windows-user
 * bindings on disk. A sign-in runs under the system's sign-in lock. A token already stored for the
 * account is enrolled again as it is. Otherwise a token is picked, enrolled with one retry on a
 * taken token, and stored only after the backend accepts it. Both state files go through readers
 * that reject the whole file when an account id is malformed, so reads fall back to empty. Access
 * tokens give up an account id from their payload without any signature check.
 */
#include "service/lessons/accounts.h"

#include <algorithm>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/random.h"
#include "platform/session.h"
#include "service/runtime/service_log.h"
#include "service/runtime/state_dir.h"
#include "service/runtime/state_file.h"
#include "shared/json/json.h"
#include "shared/text/base64.h"
#include "shared/text/hex.h"

namespace vantoro::service {
namespace {

// The device label when COMPUTERNAME cannot be read; p_replaces is then sent as false.
constexpr std::string_view kFallbackLabel = "Windows";
// The refusal message on which enroll_new_token draws one fresh random token and tries again.
constexpr std::string_view kTokenTaken = "device_token_taken";

// Lowers only A to Z, independent of the C locale; it is applied to ids that already passed
// is_account_id.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string http_status_text(long status) { return "HTTP " + std::to_string(status); }

// What enroll_device says when it refuses: its "message", else the status.
std::string refusal_text(const platform::HttpResponse& response) {
  // The body counts only when it parses as a JSON object whose "message" is a string; an empty
  // body, non-JSON or a non-string message falls back to the status, e.g. "HTTP 403".
  if (auto document = json::parse(response.body); document && document->as_object() != nullptr) {
    if (const json::Value* message = document->find("message"); message != nullptr && message->as_string()) {
      return *message->as_string();
    }
  }
  return http_status_text(response.status);
}

// from_computer_name records whether text came from the environment; enroll_account_device sends
// it as p_replaces.
struct DeviceLabel {
  std::string text;
  bool from_computer_name = false;
};

DeviceLabel device_label() {
  // Missing or not Unicode text: no name to go by.
  auto name = platform::environment_variable("COMPUTERNAME");
  // Without COMPUTERNAME the label is the fixed fallback and from_computer_name stays false.
  if (!name) return {std::string(kFallbackLabel), false};
  return {*std::move(name), true};
}

// Chooses the token to enrol and stores it only after the backend accepts it, then logs the
// sign-in and wakes the logbook upload. A refusal other than kTokenTaken, or a second refusal
// after the retry, is returned with nothing stored.
Status enroll_new_token(SignInSystem& system, platform::HttpClient& client, const BackendConfig& backend,
                        const SignInRequest& request) {
  std::string token;
  // A handed-over token shorter than kMinDeviceTokenBytes, e.g. 20 characters, is ignored and
  // replaced by a random 64-digit one.
  if (request.device_token && request.device_token->size() >= kMinDeviceTokenBytes) {
    token = *request.device_token;
  } else {
    auto fresh = new_device_token();
    if (!fresh) return fresh.error();
    token = *std::move(fresh);
  }
  Status enrolled = enroll_account_device(request.access_token, token, client, backend);
  // The whole message must equal kTokenTaken, so this matches only when refusal_text returned the
  // backend's message and that message is exactly this text.
  if (!enrolled && enrolled.message() == kTokenTaken) {
    auto fresh = new_device_token();
    if (!fresh) return fresh.error();
    token = *std::move(fresh);
    enrolled = enroll_account_device(request.access_token, token, client, backend);
  }
  if (!enrolled) return enrolled;
  // Storing comes after the enrolment check, so a refused token is never kept.
  system.store_device_token(request.account, token);
  log_info("[logbook] Konto " + request.account + " angemeldet.");
  system.wake_logbook_upload();
  return {};
}

// Fails before creating a client when there is no backend. The client's total timeout is
// limits.standard. A token already stored for the account is enrolled again unchanged; otherwise
// enroll_new_token picks, enrols and stores one. Plan refresh is woken only when enrolment
// succeeded.
Status sign_in(SignInSystem& system, const std::optional<BackendConfig>& backend, const BackendLimits& limits,
               const SignInRequest& request) {
  if (!backend) return make_error("Kein Backend eingebaut");
  platform::HttpSettings settings;
  settings.total_timeout = limits.standard;
  auto client = platform::make_http_client(settings);
  if (!client) return client.error();
  if (auto stored = system.device_token_for(request.account)) {
    // A known device only confirms its token; the request's token does not replace it.
    if (Status enrolled = enroll_account_device(request.access_token, *stored, **client, *backend);
        !enrolled) {
      return enrolled;
    }
  } else if (Status enrolled = enroll_new_token(system, **client, *backend, request); !enrolled) {
    return enrolled;
  }
  system.wake_plan_refresh();
  return {};
}

// One key without the account id's form rejects the whole file, so such a key never reaches code
// that names a logbook after it.
Result<DeviceTokens> read_device_tokens_text(std::string_view text) {
  auto tokens = read_own_record<DeviceTokens>(text);
  if (!tokens) return tokens;
  for (const auto& entry : *tokens) {
    if (Status id = check_stored_account_id(entry.first); !id) return id.error();
  }
  return tokens;
}

// Pairs the path with the validating reader; both loading and replacing go through this pair.
OwnStateFile<DeviceTokens> device_tokens_file() { return {kDeviceTokensFile, &read_device_tokens_text}; }

Result<records::Users> read_windows_users_text(std::string_view text) {
  auto users = read_own_record<records::Users>(text);
  if (!users) return users;
  // Only the values, the account ids, are checked; the SID keys are taken as read.
  for (const auto& entry : users->accounts) {
    if (Status id = check_stored_account_id(entry.second); !id) return id.error();
  }
  return users;
}

OwnStateFile<records::Users> windows_users_file() { return {kWindowsUsersFile, &read_windows_users_text}; }

}  // namespace

std::optional<std::string> token_user_sid(const platform::Process& process) {
  auto sid = process.user_sid();
  // Any failure to read the SID collapses into no value, and the error is dropped.
  if (!sid.ok()) return std::nullopt;
  return *sid;
}

std::optional<std::string> console_user_sid() {
  const std::uint32_t session = platform::active_console_session_id();
  // No active console session, no user token, or a token with an empty SID each give no value.
  if (session == platform::kNoConsoleSession) return std::nullopt;
  auto token = platform::query_user_token(session);
  if (!token || token->sid.empty()) return std::nullopt;
  return token->sid;
}

// The payload is the text between the first and second dot, or everything after the first dot when
// there is no second; "h.p.s" and "h.p" both give "p". It must be unpadded base64url, decode to a
// JSON object, and hold a string "sub" in account-id form.
std::optional<std::string> decode_jwt_sub(std::string_view access_token) {
  const auto first_dot = access_token.find('.');
  if (first_dot == std::string_view::npos) return std::nullopt;
  std::string_view payload = access_token.substr(first_dot + 1);
  // Without a second dot find returns npos, and substr(0, npos) keeps the rest whole.
  payload = payload.substr(0, payload.find('.'));
  auto decoded = text::base64_decode(payload, text::Base64Alphabet::UrlUnpadded);
  if (!decoded) return std::nullopt;
  auto document = json::parse(*decoded);
  if (!document || document->as_object() == nullptr) return std::nullopt;
  const json::Value* sub = document->find("sub");
  const std::string* text = sub == nullptr ? nullptr : sub->as_string();
  // The form is checked before lower-casing, so upper-case hex passes and the result is always
  // lower case.
  if (text == nullptr || !is_account_id(*text)) return std::nullopt;
  std::string account = *text;
  std::transform(account.begin(), account.end(), account.begin(), ascii_lower);
  return account;
}

// Only length and alphabet are checked, not where the dashes are: 36 dashes pass, as does mixed
// case.
bool is_account_id(std::string_view id) {
  return id.size() == kAccountIdLength && std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
         });
}

Result<std::string> new_device_token() {
  // 32 random bytes hex-encode to 64 characters; a failing generator passes its error on and no
  // token is made.
  auto bytes = platform::random_bytes(kDeviceTokenRandomBytes);
  if (!bytes) return bytes.error();
  return text::hex_encode(*bytes);
}

Status check_stored_account_id(std::string_view id) {
  if (is_account_id(id)) return {};
  // The error is built with json::invalid_value from the found string and the expected "an account
  // id".
  return make_error(json::invalid_value(json::found_string(id), "an account id"));
}

DeviceTokens read_device_tokens() {
  // A missing or rejected file both yield an empty map; the load error is not reported.
  return load_own_state_file(device_tokens_file()).value_or(DeviceTokens{});
}

void save_device_tokens(const DeviceTokens& tokens) {
  // Nothing is written when the state directory cannot be ensured, and the replace result is
  // discarded as well.
  if (!ensure_state_dir()) return;
  (void)replace_own_state_file(device_tokens_file(), tokens);
}

records::Users read_windows_users() {
  return load_own_state_file(windows_users_file()).value_or(records::Users{});
}

void save_windows_users(const records::Users& users) {
  if (!ensure_state_dir()) return;
  (void)replace_own_state_file(windows_users_file(), users);
}

void bind_account_to_console_user(records::Users& users, std::string_view sid, std::string_view account,
                                  bool signed_in) {
  // bound_here holds only when SID already maps to this very ACCOUNT.
  const auto bound = users.accounts.find(std::string(sid));
  const bool bound_here = bound != users.accounts.end() && bound->second == account;
  if (signed_in) {
    if (bound_here) return;
    // Signing in rebinds SID even when it was bound to another account.
    users.accounts[std::string(sid)] = std::string(account);
  } else {
    // A sign-out for an account SID is not bound to leaves the binding as it is; a repeated
    // sign-in also writes nothing, so only real changes are saved.
    if (!bound_here) return;
    // The iterator is still valid, since nothing was inserted in this branch.
    users.accounts.erase(bound);
  }
  save_windows_users(users);
}

Status enroll_account_device(std::string_view access_token, std::string_view device_token,
                             platform::HttpClient& client, const BackendConfig& backend) {
  const DeviceLabel label = device_label();
  json::Object body;
  body["p_label"] = json::Value(label.text);
  body["p_platform"] = json::Value("windows");
  // True only when the label came from COMPUTERNAME.
  body["p_replaces"] = json::Value(label.from_computer_name);
  body["p_token"] = json::Value(std::string(device_token));
  platform::HttpRequest request;
  request.method = "POST";
  request.url = rpc_address(backend, "enroll_device");
  request.headers = {{"apikey", backend.publishable_key},
                     {"Authorization", "Bearer " + std::string(access_token)},
                     {"Content-Type", "application/json"}};
  request.body = json::to_string(json::Value(std::move(body)));
  auto response = client.send(request);
  if (!response) return response.error();
  // Any 2xx counts as enrolled: 204 succeeds, while 409 becomes the backend's message or "HTTP
  // 409".
  if (response->status >= 200 && response->status <= 299) return {};
  return make_error(refusal_text(*response));
}

void sign_in_account(SignInSystem& system, const std::optional<BackendConfig>& backend,
                     const BackendLimits& limits, const SignInRequest& request) {
  // The lock is held across the whole network exchange, so a second sign-in waits for the first. A
  // failure goes only to the error log, and the caller gets nothing back.
  std::lock_guard lock(system.sign_in_lock());
  if (Status outcome = sign_in(system, backend, limits, request); !outcome) {
    log_error("[logbook] Anmelden fehlgeschlagen: " + outcome.message());
  }
}

}  // namespace vantoro::service
