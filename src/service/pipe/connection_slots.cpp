#include "service/pipe/connection_slots.h"

namespace vantoro::service {

bool ConnectionSlots::take(bool other) {
  std::lock_guard lock(mutex_);
  if (taken_ >= total_ || (other && others_ >= others_limit_)) return false;
  ++taken_;
  if (other) ++others_;
  return true;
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
