#pragma once

#include <cstdint>
#include <string_view>

namespace vantoro::apps {

// What a found executable is; only applications are offered to the user.
enum class AppCategory : std::uint8_t {
  Application,              // "anwendung"
  MaintenanceOrInstaller,   // "wartung-oder-installer": an uninstaller, or in a temporary or download folder
  NotEnforceable,           // "nicht-durchsetzbar": a console program
  FoundWithoutDeclaration,  // "fund-ohne-deklaration": only found by walking a folder
  SystemComponent,          // "systemkomponente"
  AuxiliaryExecutable,      // "hilfsbinaerdatei": named by evidence, but no start point and not registered
};

inline constexpr AppCategory kAllCategories[] = {
    AppCategory::Application,     AppCategory::MaintenanceOrInstaller,
    AppCategory::NotEnforceable,  AppCategory::FoundWithoutDeclaration,
    AppCategory::SystemComponent, AppCategory::AuxiliaryExecutable};

// The key text the report and the CSV print.
constexpr std::string_view category_key(AppCategory category) {
  switch (category) {
    case AppCategory::Application:
      return "anwendung";
    case AppCategory::MaintenanceOrInstaller:
      return "wartung-oder-installer";
    case AppCategory::NotEnforceable:
      return "nicht-durchsetzbar";
    case AppCategory::FoundWithoutDeclaration:
      return "fund-ohne-deklaration";
    case AppCategory::SystemComponent:
      return "systemkomponente";
    case AppCategory::AuxiliaryExecutable:
      return "hilfsbinaerdatei";
  }
  return "";
}

}  // namespace vantoro::apps
