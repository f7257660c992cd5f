#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "service/runtime/settings.h"

// The update's build settings arrive as compile definitions (CMake cache variables of the same names).
#ifndef VANTORO_UPDATE_FEED_URL
#error "VANTORO_UPDATE_FEED_URL must be set by the build"
#endif
#ifndef VANTORO_UPDATE_PUBLIC_KEY
#error "VANTORO_UPDATE_PUBLIC_KEY must be set by the build"
#endif

namespace vantoro::service {

// The feed: an HTTPS address ending in "/v2/latest.json"; empty in a build without update checks.
inline constexpr std::string_view kUpdateFeedUrl = VANTORO_UPDATE_FEED_URL;
// The standard base64 text of the minisign public-key file (comment line and key line) that signs installers.
inline constexpr std::string_view kUpdatePublicKey = VANTORO_UPDATE_PUBLIC_KEY;

inline constexpr std::string_view kUpdatePlatformKey = "windows-x86_64";
inline constexpr std::string_view kUpdateMarker = R"(C:\ProgramData\Vantoro\state\update_pending.json)";
inline constexpr std::string_view kUpdateFolderName = "update";
inline constexpr std::string_view kInstallerFileName = "Vantoro-setup.exe";
inline constexpr std::string_view kInstallerArguments[] = {"/S", "/UPDATE"};

struct UpdateSettings {
  std::string current_version{kCurrentVersion};
  std::string feed_url{kUpdateFeedUrl};
  std::string public_key{kUpdatePublicKey};
  std::chrono::milliseconds tick{15'000};
  // Counted from the start of the previous feed check.
  std::chrono::milliseconds feed_period{3'600'000};
  // No installer starts while the desktop application's last request for a pause is this recent.
  std::chrono::seconds deferral_window{60};
  // How long an installer started by an earlier run gets, from the marker's writing, to finish.
  std::chrono::seconds marker_wait{600};
  // Per request, from connecting until the whole body is read.
  std::chrono::milliseconds request_timeout{300'000};
  // The whole installer is held in memory for its check; the time-out is the real bound, this one only keeps
  // a runaway reply from taking all memory.
  std::size_t max_download_bytes = std::size_t{2} << 30;
  // Per ended desktop application process.
  std::uint32_t ui_exit_code = 1;
  std::chrono::milliseconds ui_exit_wait{5'000};
};

}  // namespace vantoro::service
