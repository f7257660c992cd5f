#pragma once

#include <string>
#include <utility>
#include <vector>

// What posix_spawn takes, made from texts.
namespace vantoro::testing {

// This process's environment with EXTRA set on top, as "NAME=value" texts.
std::vector<std::string> environment_with(const std::vector<std::pair<std::string, std::string>>& extra);

// Pointers to TEXTS, ended by a null pointer: an argv or envp that lives as long as TEXTS.
std::vector<char*> pointers_to(std::vector<std::string>& texts);

}  // namespace vantoro::testing
