#include <cerrno>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/shell.h"
#include "platform/win_error.h"

namespace vantoro::platform {
namespace {

// What ShellExecuteW answers for a started program (any value above 32 means success).
constexpr std::intptr_t kStarted = 42;

// ShellExecuteW's own failure codes for the start errors of this machine.
std::intptr_t shell_execute_code(const Error& error) {
  const auto code = error_code(error);
  if (!code) return 0;
  switch (*code) {
    case ENOENT:
      return 2;  // SE_ERR_FNF
    case ENOTDIR:
      return 3;  // SE_ERR_PNF
    case EACCES:
    case EPERM:
      return 5;  // SE_ERR_ACCESSDENIED
    case ENOMEM:
      return 8;  // SE_ERR_OOM
    case ENOEXEC:
      return 11;  // ERROR_BAD_FORMAT
    default:
      return 0;  // out of resources, the answer for everything else
  }
}

std::vector<std::string> split_at_blanks(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

}  // namespace

std::intptr_t shell_execute_runas(std::string_view program, std::string_view parameters) {
  std::vector<std::string> args{std::string(program)};
  for (auto& word : split_at_blanks(parameters)) args.push_back(std::move(word));
  LaunchOptions options;
  options.detached = true;
  auto started = start_program(program, args, options);
  if (!started) return shell_execute_code(started.error());
  return kStarted;
}

}  // namespace vantoro::platform
