#include <cerrno>
#include <fstream>
#include <sstream>

#include "platform/notifications.h"
#include "platform/paths.h"
#include "shared/json/json.h"

namespace vantoro::platform {

bool notifications_enabled() {
  std::ifstream file(system_root() + "/shell/notifications.json", std::ios::binary);
  if (!file.is_open()) return errno == ENOENT;
  std::ostringstream text;
  text << file.rdbuf();
  auto setting = json::parse(text.str());
  if (!setting.ok() || setting->as_object() == nullptr) return false;
  const json::Value* enabled = setting->find("enabled");
  if (enabled == nullptr) return true;
  return enabled->as_bool() != nullptr && *enabled->as_bool();
}

}  // namespace vantoro::platform
