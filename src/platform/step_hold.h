#pragma once

#include <string_view>

// Test builds only (VANTORO_TEST_SETTINGS): a test holds this process just before a step that another account
// could race, and acts in the window such a race needs. VANTORO_TEST_HOLD holds one "<step> <Windows path>"
// (or a service's name, as written) per line; the steps are "look" (one look at what stands at a place),
// "claim" (claim_own_folder), "write" (write_file, and write_file_replacing before both its write and its
// rename), "remove" (remove_tree), "peer" (the pipe server's check of a client, named with the service's
// folder) and "poll" (a service start's look at whether the started process has connected, named with the
// service's name). Each time the process reaches a step it holds, it makes the file
// <root>/test-hold/reached-<n> (n counts from 1 across all of them) holding that line, and waits, at most
// kStepHoldLimit, for <root>/test-hold/go-<n> or <root>/test-hold/go-all. Other builds never look at the
// variable.
namespace vantoro::platform {

inline constexpr std::string_view kStepHoldVariable = "VANTORO_TEST_HOLD";

void hold_before_step(std::string_view step, std::string_view path);

}  // namespace vantoro::platform
