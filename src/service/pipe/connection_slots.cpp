/*
 * Counts pipe connection slots. For one connection, take, request_read and release are called in
 * that order, each under the mutex. All three key per-process counts by pid plus instance and do
 * nothing for a process without an instance.
 */
#include "service/pipe/connection_slots.h"

namespace vantoro::service {

std::optional<ConnectionSlots::ProcessKey> ConnectionSlots::key_of(const platform::PeerProcess& process) {
  if (!process.instance) return std::nullopt;
  return ProcessKey{process.pid, *process.instance};
}

bool ConnectionSlots::take(const platform::PeerProcess& process, bool other) {
  const auto key = key_of(process);
  if (!key) return false;
  std::lock_guard lock(mutex_);
  if (taken_ >= limits_.total || (other && others_ >= limits_.others)) return false;
  const auto it = by_process_.find(*key);
  // Checking a copy means a refused take adds no empty entry to by_process_.
  const Held held = it == by_process_.end() ? Held{} : it->second;
  if (held.all >= limits_.per_process || held.arriving >= limits_.arriving_per_process) return false;
  Held& mine = by_process_[*key];
  ++mine.all;
  ++mine.arriving;
  ++taken_;
  if (other) ++others_;
  return true;
}

void ConnectionSlots::request_read(const platform::PeerProcess& process) {
  const auto key = key_of(process);
  if (!key) return;
  std::lock_guard lock(mutex_);
  // The arriving count stops at zero and never wraps.
  if (auto it = by_process_.find(*key); it != by_process_.end() && it->second.arriving > 0)
    --it->second.arriving;
}

bool ConnectionSlots::release(const platform::PeerProcess& process, bool other) {
  const auto key = key_of(process);
  if (!key) return false;
  std::lock_guard lock(mutex_);
  // Fullness is judged before the decrement. With total 4 and 4 taken, release returns true,
  // telling the caller a slot has just become free.
  const bool was_full = taken_ >= limits_.total;
  --taken_;
  if (other) --others_;
  if (auto it = by_process_.find(*key); it != by_process_.end() && --it->second.all == 0)
    by_process_.erase(it);
  return was_full;
}

bool ConnectionSlots::full() const {
  std::lock_guard lock(mutex_);
  return taken_ >= limits_.total;
}

}  // namespace vantoro::service
