#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Evidence of an installed application, as every source of the scan reports it.
namespace vantoro::apps {

// Where a piece of evidence came from. The value order is the order of preference for display names.
enum class AppSource : std::uint8_t { AppsFolder, Msix, Shortcuts, Registry, AppPaths };

// "appsfolder", "msix", "shortcuts", "registry" or "apppaths": what the report and the CSV print.
std::string_view source_key(AppSource source);

// The name of the source in the report's collection lines ("AppsFolder", "MSIX", "Verknüpfungen", ...).
std::string_view source_display_name(AppSource source);

// One piece of evidence ("Beleg"). Paths are Windows paths as text. The texts are stored without white space
// at either end, or not at all when nothing is left; the folder only when it exists.
class AppEvidence {
 public:
  // ORIGIN says where the evidence was found, for the report (a registry view and key, a shortcut's path,
  // ...).
  AppEvidence(std::string origin, AppSource source);

  void set_name(std::string_view text);
  void set_arguments(std::string_view text);
  void set_raw_target(std::string_view text);
  // Kept only when PATH names an existing folder (links followed).
  void set_install_dir(std::string_view path);
  void set_exe(std::string path) { exe_ = std::move(path); }
  void set_app_id(std::string id) { app_id_ = std::move(id); }
  void set_package_family(std::string family) { package_family_ = std::move(family); }
  // Only packaged applications that their manifest keeps off the app list are hidden.
  void set_hidden(bool hidden) { hidden_ = hidden; }

  const std::string& origin() const { return origin_; }
  AppSource source() const { return source_; }
  const std::optional<std::string>& name() const { return name_; }
  // An executable the source names directly.
  const std::optional<std::string>& exe() const { return exe_; }
  // A command line or argument text that came with the evidence (uninstall command, shortcut arguments).
  const std::optional<std::string>& arguments() const { return arguments_; }
  const std::optional<std::string>& install_dir() const { return install_dir_; }
  // The application user model id.
  const std::optional<std::string>& app_id() const { return app_id_; }
  const std::optional<std::string>& package_family() const { return package_family_; }
  // The target as the source states it, before any resolution.
  const std::optional<std::string>& raw_target() const { return raw_target_; }
  bool hidden() const { return hidden_; }

 private:
  std::string origin_;
  std::optional<std::string> name_;
  std::optional<std::string> exe_;
  std::optional<std::string> arguments_;
  std::optional<std::string> install_dir_;
  std::optional<std::string> app_id_;
  std::optional<std::string> package_family_;
  std::optional<std::string> raw_target_;
  bool hidden_ = false;
  AppSource source_;
};

}  // namespace vantoro::apps
