#pragma once

#include <string_view>

// Test builds only (VANTORO_TEST_SETTINGS): a test holds this process just before a step that another account
// could race, and acts in the window such a race needs. VANTORO_TEST_HOLD="<step> <Windows path>" names the
// step ("claim": claim_own_folder, "remove": remove_tree) and its path; each time the process reaches it, it
// makes the file <root>/test-hold/reached-<n> (n counts from 1) and waits, at most kStepHoldLimit, for
// <root>/test-hold/go-<n>. Other builds never look at the variable.
namespace vantoro::platform {

inline constexpr std::string_view kStepHoldVariable = "VANTORO_TEST_HOLD";

void hold_before_step(std::string_view step, std::string_view path);

}  // namespace vantoro::platform
