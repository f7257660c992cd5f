#pragma once

#include <array>
#include <string>
#include <string_view>

// The browsers' native-messaging host manifests for the bridge: their exact text and file names.
// Pure: nothing here touches the disk or the registry.
namespace vantoro::nmh {

inline constexpr std::string_view kHostName = "com.vantoro.bridge";
inline constexpr std::string_view kHostDescription = "Vantoro Native Messaging Bridge";

// The product's browser extension as the stores know it (ids of the deployment).
inline constexpr std::array<std::string_view, 2> kChromiumExtensionIds = {
    "kpojiggconlhaonoeaceiibpbgebjnmn",  // Chrome Web Store
    "mbgoaelokjcfgoaonkpbogfjcbdkkpjk",  // Edge Add-ons
};
inline constexpr std::string_view kFirefoxExtensionId = "focus-bridge@vantoro.example";

inline constexpr std::string_view kChromiumManifestFile = "com.vantoro.bridge.json";
inline constexpr std::string_view kFirefoxManifestFile = "com.vantoro.bridge.firefox.json";

// The browsers' registry keys naming the manifests, below a hive (HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER):
// Chrome, Edge and Brave read the Chromium manifest, Firefox its own.
inline constexpr std::array<std::string_view, 3> kChromiumHostKeys = {
    R"(Software\Google\Chrome\NativeMessagingHosts\com.vantoro.bridge)",
    R"(Software\Microsoft\Edge\NativeMessagingHosts\com.vantoro.bridge)",
    R"(Software\BraveSoftware\Brave-Browser\NativeMessagingHosts\com.vantoro.bridge)",
};
inline constexpr std::string_view kFirefoxHostKey =
    R"(Software\Mozilla\NativeMessagingHosts\com.vantoro.bridge)";

// Pretty JSON (two-space indent, members in byte order of their keys, no final line break) naming
// BRIDGE_PATH, taken exactly as given, as the host executable.
std::string chromium_host_manifest(std::string_view bridge_path);
std::string firefox_host_manifest(std::string_view bridge_path);

// FOLDER (a Windows path) joined with the manifest's file name by "\".
std::string chromium_manifest_path(std::string_view folder);
std::string firefox_manifest_path(std::string_view folder);

}  // namespace vantoro::nmh
