/*
 * Names each AppSource for reports and keeps one piece of evidence in a normalized form: free
 * texts lose white space at both ends and are dropped when nothing is left, and an install folder
 * is kept only when it exists.
 */
#include "apps/evidence.h"

#include "apps/pathutil.h"
#include "shared/text/unicode.h"

namespace vantoro::apps {

namespace {

// Shared by the three text setters: "  Notes " becomes "Notes", while "" or "   " becomes nothing.
std::optional<std::string> trimmed_or_absent(std::string_view text) {
  std::string_view trimmed = text::trim_white_space(text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace

std::string_view source_key(AppSource source) {
  switch (source) {
    case AppSource::AppsFolder:
      return "appsfolder";
    case AppSource::Msix:
      return "msix";
    case AppSource::Shortcuts:
      return "shortcuts";
    case AppSource::Registry:
      return "registry";
    case AppSource::AppPaths:
      return "apppaths";
  }
  // Reached only by a value outside the five enumerators, such as one cast from the underlying
  // byte.
  return "";
}

std::string_view source_display_name(AppSource source) {
  switch (source) {
    case AppSource::AppsFolder:
      return "AppsFolder";
    case AppSource::Msix:
      return "MSIX";
    case AppSource::Shortcuts:
      return "Verknüpfungen";
    case AppSource::Registry:
      return "Registry";
    case AppSource::AppPaths:
      return "App Paths";
  }
  return "";
}

AppEvidence::AppEvidence(std::string origin, AppSource source)
    : origin_(std::move(origin)), source_(source) {}

void AppEvidence::set_name(std::string_view text) { name_ = trimmed_or_absent(text); }

void AppEvidence::set_arguments(std::string_view text) { arguments_ = trimmed_or_absent(text); }

void AppEvidence::set_raw_target(std::string_view text) { raw_target_ = trimmed_or_absent(text); }

// The path is stored as given, not trimmed. A later call with a path that is no existing folder
// clears an earlier value.
void AppEvidence::set_install_dir(std::string_view path) {
  if (is_existing_folder(path)) {
    install_dir_ = std::string(path);
  } else {
    install_dir_.reset();
  }
}

}  // namespace vantoro::apps
