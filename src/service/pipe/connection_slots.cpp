#include "service/pipe/connection_slots.h"

namespace vantoro::service {

bool ConnectionSlots::take(std::uint32_t pid, bool other) {
  std::lock_guard lock(mutex_);
  if (taken_ >= total_ || (other && others_ >= others_limit_)) return false;
  const auto it = reading_by_process_.find(pid);
  if ((it == reading_by_process_.end() ? 0 : it->second) >= per_process_) return false;
  ++reading_by_process_[pid];
  ++taken_;
  if (other) ++others_;
  return true;
}

void ConnectionSlots::request_read(std::uint32_t pid) {
  std::lock_guard lock(mutex_);
  if (auto it = reading_by_process_.find(pid); it != reading_by_process_.end() && --it->second == 0)
    reading_by_process_.erase(it);
}

bool ConnectionSlots::release(bool other) {
  std::lock_guard lock(mutex_);
  const bool was_full = taken_ >= total_;
  --taken_;
  if (other) --others_;
  return was_full;
}

bool ConnectionSlots::full() const {
  std::lock_guard lock(mutex_);
  return taken_ >= total_;
}

}  // namespace vantoro::service
