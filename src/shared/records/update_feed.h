#pragma once

#include <map>
#include <string>
#include <string_view>

#include "shared/json/json.h"
#include "shared/result.h"

namespace vantoro::records {

// One installer of the update feed.
struct Asset {
  std::string url;
  // Base64 text of a whole minisign signature file; checked by the updater, not here.
  std::string signature;

  bool operator==(const Asset&) const = default;
};

// The update feed document. Every platform entry must be a valid Asset, also those never used.
struct Manifest {
  std::string version;
  std::map<std::string, Asset> platforms;

  bool operator==(const Manifest&) const = default;
};

// The marker written before an installer is started: which version, and whether the desktop app was
// ended for it and must be started again ({"version":"0.3.1","ui":true}).
struct Pending {
  std::string version;
  bool ui = false;

  bool operator==(const Pending&) const = default;
};

}  // namespace vantoro::records

template <>
struct vantoro::json::Record<vantoro::records::Asset> {
  using T = vantoro::records::Asset;
  static constexpr std::string_view description = "struct Asset";
  static constexpr auto fields = std::tuple{
      field("url", &T::url),
      field("signature", &T::signature),
  };
};

template <>
struct vantoro::json::Record<vantoro::records::Manifest> {
  using T = vantoro::records::Manifest;
  static constexpr std::string_view description = "struct Manifest";
  static constexpr auto fields = std::tuple{
      field("version", &T::version),
      field("platforms", &T::platforms),
  };
};

template <>
struct vantoro::json::Record<vantoro::records::Pending> {
  using T = vantoro::records::Pending;
  static constexpr std::string_view description = "struct Pending";
  static constexpr auto fields = std::tuple{
      field("version", &T::version),
      field("ui", &T::ui),
  };
};
