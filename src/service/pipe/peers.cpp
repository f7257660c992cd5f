#include "service/pipe/peers.h"

#include <algorithm>

#include "platform/process.h"
#include "service/lessons/accounts.h"
#include "service/runtime/settings.h"

namespace vantoro::service {
namespace {

const platform::ProcessEntry* find_entry(const std::vector<platform::ProcessEntry>& snapshot,
                                         std::uint32_t pid) {
  auto it = std::find_if(snapshot.begin(), snapshot.end(),
                         [&](const platform::ProcessEntry& e) { return e.pid == pid; });
  return it == snapshot.end() ? nullptr : &*it;
}

// The process that started CHILD, unless its id now belongs to a process younger than the child.
const platform::ProcessEntry* parent_check(std::uint32_t child,
                                           const std::vector<platform::ProcessEntry>& snapshot,
                                           ProcessQueries& processes) {
  const platform::ProcessEntry* child_entry = find_entry(snapshot, child);
  if (child_entry == nullptr) return nullptr;
  const platform::ProcessEntry* parent = find_entry(snapshot, child_entry->parent_pid);
  if (parent == nullptr) return nullptr;
  const auto parent_created = processes.creation_time(parent->pid);
  if (!parent_created) return nullptr;
  const auto child_created = processes.creation_time(child);
  if (!child_created) return nullptr;
  if (*parent_created > *child_created) return nullptr;
  return parent;
}

}  // namespace

bool SystemProcessQueries::image_is(std::uint32_t pid, std::string_view name) {
  return process_image_is(pid, name, service_dir_);
}

std::optional<std::uint64_t> SystemProcessQueries::creation_time(std::uint32_t pid) {
  auto process = platform::Process::open(pid);
  if (!process.ok()) return std::nullopt;
  auto created = process->creation_time();
  if (!created.ok()) return std::nullopt;
  const auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(created->time_since_epoch());
  return since_epoch.count() < 0 ? 0 : static_cast<std::uint64_t>(since_epoch.count());
}

std::vector<platform::ProcessEntry> SystemProcessQueries::snapshot() { return snapshot_processes(); }

std::optional<std::string> SystemProcessQueries::token_user_sid(std::uint32_t pid) {
  auto process = platform::Process::open(pid);
  if (!process.ok()) return std::nullopt;
  return service::token_user_sid(*process);
}

PipePeer verify_pipe_peer(std::optional<std::uint32_t> client_pid, ProcessQueries& processes) {
  if (!client_pid) return {};
  if (processes.image_is(*client_pid, kAppExe)) return {PipePeer::App{processes.token_user_sid(*client_pid)}};
  if (!processes.image_is(*client_pid, kBridgeExe)) return {};

  const std::vector<platform::ProcessEntry> snapshot = processes.snapshot();
  const platform::ProcessEntry* starter = parent_check(*client_pid, snapshot, processes);
  if (starter == nullptr) return {};
  // One command prompt between browser and bridge is how browsers start native hosts on Windows.
  if (starter->exe == kCmdExe) {
    starter = parent_check(starter->pid, snapshot, processes);
    if (starter == nullptr) return {};
  }
  for (std::string_view browser : kBrowserExes) {
    if (starter->exe == browser) return {PipePeer::Bridge{std::string(browser)}};
  }
  return {};
}

}  // namespace vantoro::service
