#include "service/lessons/accounts.h"

#include <algorithm>
#include <vector>

#include "shared/json/json.h"
#include "shared/text/base64.h"

namespace vantoro::service {

std::optional<std::string> token_user_sid(const platform::Process& process) {
  auto sid = process.user_sid();
  if (!sid.ok()) return std::nullopt;
  return *sid;
}

std::optional<std::string> decode_jwt_sub(std::string_view access_token) {
  const auto first_dot = access_token.find('.');
  if (first_dot == std::string_view::npos) return std::nullopt;
  const auto second_dot = access_token.find('.', first_dot + 1);
  if (second_dot == std::string_view::npos) return std::nullopt;
  const std::string_view payload = access_token.substr(first_dot + 1, second_dot - first_dot - 1);
  auto decoded = text::base64_decode(payload, text::Base64Alphabet::UrlUnpadded);
  if (!decoded) return std::nullopt;
  auto document = json::parse(*decoded);
  if (!document || document->as_object() == nullptr) return std::nullopt;
  const json::Value* sub = document->find("sub");
  const std::string* text = sub == nullptr ? nullptr : sub->as_string();
  if (text == nullptr || text->size() != kAccountIdLength) return std::nullopt;
  std::string account = *text;
  std::transform(account.begin(), account.end(), account.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return account;
}

bool is_account_id(std::string_view id) {
  return id.size() == kAccountIdLength && std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
         });
}

void sign_in_account(std::shared_ptr<Ledger>, std::string, std::string, std::optional<std::string>) {}

}  // namespace vantoro::service
