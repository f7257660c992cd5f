#include "service/pipe/peers.h"

#include "platform/process.h"
#include "service/lessons/accounts.h"
#include "service/runtime/settings.h"
#include "shared/text/unicode.h"

namespace vantoro::service {
namespace {

// The process that started CHILD, unless its id now belongs to a process younger than the child. Each
// process is looked at once: its entry holds its parent and its creation time.
std::optional<platform::ProcessEntry> parent_check(const platform::ProcessEntry& child,
                                                   ProcessQueries& processes) {
  auto parent = processes.entry(child.parent_pid);
  if (!parent || parent->created > child.created) return std::nullopt;
  return parent;
}

}  // namespace

bool SystemProcessQueries::image_is(std::uint32_t pid, std::string_view name) {
  if (!service_dir_) return false;
  if (!last_image_ || last_image_->first != pid) last_image_.emplace(pid, lower_case_image(pid));
  return last_image_->second && image_names(*last_image_->second, name, service_dir_);
}

std::optional<platform::ProcessEntry> SystemProcessQueries::entry(std::uint32_t pid) {
  auto found = platform::process_entry(pid);
  if (found) found->exe = text::to_lower(found->exe);
  return found;
}

std::optional<std::string> SystemProcessQueries::token_user_sid(std::uint32_t pid) {
  if (pid == client_) return client_sid_;
  auto process = platform::Process::open(pid);
  if (!process.ok()) return std::nullopt;
  return service::token_user_sid(*process);
}

PipePeer verify_pipe_peer(std::optional<std::uint32_t> client_pid, ProcessQueries& processes) {
  if (!client_pid) return {};
  if (processes.image_is(*client_pid, kAppExe)) return {PipePeer::App{processes.token_user_sid(*client_pid)}};
  if (!processes.image_is(*client_pid, kBridgeExe)) return {};

  // Only the bridge's own parent, and perhaps grandparent, are looked at: never the whole process list.
  const auto client = processes.entry(*client_pid);
  if (!client) return {};
  auto starter = parent_check(*client, processes);
  if (!starter) return {};
  // One command prompt between browser and bridge is how browsers start native hosts on Windows.
  if (starter->exe == kCmdExe) {
    starter = parent_check(*starter, processes);
    if (!starter) return {};
  }
  for (std::string_view browser : kBrowserExes) {
    if (starter->exe == browser) return {PipePeer::Bridge{std::string(browser)}};
  }
  return {};
}

}  // namespace vantoro::service
