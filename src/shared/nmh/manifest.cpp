/*
 * Builds each browser family's native-messaging host manifest text and the path of its file. Both
 * manifests share name, description, path and type, and differ only in the key and contents of the
 * list of extensions allowed to connect.
 */
#include "shared/nmh/manifest.h"

#include "shared/json/json.h"

namespace vantoro::nmh {
namespace {

constexpr std::string_view kChromiumOriginPrefix = "chrome-extension://";
constexpr std::string_view kHostType = "stdio";

// The object keeps its members in byte order of their keys, whatever order they are set in.
std::string host_manifest(std::string_view bridge_path, std::string_view list_key, json::Array list) {
  // The members come out sorted whatever the insertion order, for example allowed_origins,
  // description, name, path, type.
  json::Object members;
  members.emplace("name", json::Value(kHostName));
  members.emplace("description", json::Value(kHostDescription));
  members.emplace("path", json::Value(bridge_path));
  members.emplace("type", json::Value(kHostType));
  members.emplace(std::string(list_key), json::Value(std::move(list)));
  return json::to_pretty_string(json::Value(std::move(members)));
}

// The parts are joined with one backslash and no normalizing, so a FOLDER that already ends in one
// gives two in a row.
std::string join_windows_path(std::string_view folder, std::string_view file) {
  std::string path(folder);
  path += '\\';
  path += file;
  return path;
}

}  // namespace

std::string chromium_host_manifest(std::string_view bridge_path) {
  json::Array origins;
  for (auto id : kChromiumExtensionIds) {
    std::string origin(kChromiumOriginPrefix);
    origin += id;
    origin += '/';
    origins.emplace_back(std::move(origin));
  }
  return host_manifest(bridge_path, "allowed_origins", std::move(origins));
}

std::string firefox_host_manifest(std::string_view bridge_path) {
  return host_manifest(bridge_path, "allowed_extensions", json::Array{json::Value(kFirefoxExtensionId)});
}

std::string chromium_manifest_path(std::string_view folder) {
  return join_windows_path(folder, kChromiumManifestFile);
}

std::string firefox_manifest_path(std::string_view folder) {
  return join_windows_path(folder, kFirefoxManifestFile);
}

}  // namespace vantoro::nmh
