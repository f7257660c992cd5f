#include "service/session/session_plan.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <string_view>

#include "shared/text/unicode.h"

namespace vantoro::service {
namespace {

// Signing in to the school's account services must keep working inside an allowlist lesson: Microsoft's
// sign-in hosts and the hosts of their pages' assets, Google's account hosts with its static and user
// content, and Apple ID. The list is shared with the front end.
constexpr std::array<std::string_view, 12> kSignInDomains = {
#include "service/sign_in_domains.inc"
};
static_assert(std::ranges::none_of(kSignInDomains, &std::string_view::empty), "twelve sign-in domains");

const std::string* text_member(const json::Value& object, std::string_view key) {
  const json::Value* member = object.find(key);
  return member == nullptr ? nullptr : member->as_string();
}

// The text entries of an array member; other entries and a member of another kind give nothing.
std::vector<std::string> text_entries(const json::Value& object, std::string_view key) {
  std::vector<std::string> out;
  const json::Value* member = object.find(key);
  const json::Array* array = member == nullptr ? nullptr : member->as_array();
  if (array == nullptr) return out;
  for (const json::Value& entry : *array) {
    if (const std::string* text = entry.as_string()) out.push_back(*text);
  }
  return out;
}

void add_unique(std::vector<std::string>& list, std::string entry) {
  if (std::find(list.begin(), list.end(), entry) == list.end()) list.push_back(std::move(entry));
}

// An app exception as teachers type it ("  'C:\Tools\Word.EXE' ") becomes the executable name
// that app lists hold ("word.exe").
std::string app_name(std::string_view entry) {
  std::string_view name = text::trim_white_space(entry);
  const auto is_quote = [](char c) { return c == '\'' || c == '"'; };
  while (!name.empty() && is_quote(name.front())) name.remove_prefix(1);
  while (!name.empty() && is_quote(name.back())) name.remove_suffix(1);
  if (const auto slash = name.find_last_of("\\/"); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  return text::to_lower(name);
}

}  // namespace

SessionPlan apply_profile_mode(const json::Value& profile) {
  SessionPlan plan;
  const std::string* app_mode = text_member(profile, "app_mode");
  plan.mode = app_mode != nullptr && *app_mode == "blocklist" ? "blocklist" : "allowlist";

  for (const std::string& entry : text_entries(profile, "app_exceptions")) {
    std::string name = app_name(entry);
    if (!name.empty()) add_unique(plan.app_list, std::move(name));
  }

  const std::string* web_mode = text_member(profile, "web_mode");
  if (web_mode != nullptr && *web_mode == "allowlist") {
    plan.web_mode = "allowlist";
    plan.web_domains = text_entries(profile, "web_allowed");
    for (std::string_view domain : kSignInDomains) add_unique(plan.web_domains, std::string(domain));
  } else {
    plan.web_domains = text_entries(profile, "web_blocked");
    if (!plan.web_domains.empty()) plan.web_mode = "blocklist";
  }
  return plan;
}

std::uint32_t lesson_timer_seconds(time::Instant end, time::Instant now) {
  if (end <= now) return 0;
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(end - now).count();
  constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
  return whole > static_cast<std::int64_t>(kMax) ? kMax : static_cast<std::uint32_t>(whole);
}

}  // namespace vantoro::service
