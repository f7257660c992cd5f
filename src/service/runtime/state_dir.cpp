#include "service/runtime/state_dir.h"

#include <optional>

#include "platform/file_owner.h"
#include "platform/files.h"
#include "platform/winpath.h"
#include "service/runtime/service_log.h"
#include "service/runtime/settings.h"

namespace vantoro::service {
namespace {

// What stands at PATH, in words for the log; nothing when it is what the service keeps there.
std::optional<std::string> stranger_at(std::string_view path, platform::FileKind expected) {
  auto info = platform::file_info(path);
  if (!info) return std::nullopt;
  if (info->kind == platform::FileKind::Link) return "eine Verknüpfung";
  if (info->kind != expected)
    return info->kind == platform::FileKind::Folder ? "ein Ordner"
           : info->kind == platform::FileKind::File ? "eine Datei"
                                                    : "etwas anderes";
  auto owner = platform::file_owner(path);
  if (!owner) return "etwas Unlesbares (" + owner.message() + ")";
  if (owner->system_or_administrators) return std::nullopt;
  const std::string kind = expected == platform::FileKind::Folder ? "ein Ordner" : "eine Datei";
  return kind + " eines anderen Kontos (Besitzer " + owner->id + ")";
}

// Moves what is at PATH to <PATH>.corrupt, replacing an older one; the note says what and where.
std::string set_aside(std::string_view path, const std::string& what) {
  const std::string name(platform::win_file_name(path));
  const std::string aside = std::string(path) + std::string(kCorruptSuffix);
  (void)platform::remove_tree(aside);
  if (auto moved = platform::rename_file(path, aside); !moved) {
    return "[persist] An der Stelle von " + name + " liegt " + what +
           "; Beiseitelegen fehlgeschlagen: " + moved.message();
  }
  if (what == "eine Verknüpfung") return link_kept_aside_message(name);
  return "[persist] An der Stelle von " + name + " lag " + what + "; beiseitegelegt als " + aside + ".";
}

Status apply_rights(std::string_view path, FolderRights rights) {
  return rights == FolderRights::ServiceOnly ? platform::restrict_to_owner(path)
                                             : platform::restrict_writing_to_owner(path);
}

}  // namespace

KeptFolder keep_service_folder(std::string_view path, FolderRights rights) {
  KeptFolder kept;
  kept.made = !platform::file_info(path).ok();
  if (auto stranger = stranger_at(path, platform::FileKind::Folder)) {
    kept.errors.push_back(set_aside(path, *stranger));
    kept.made = true;
  }
  if (auto created = platform::create_directories(path); !created) {
    kept.errors.push_back("[persist] Ordner anlegen fehlgeschlagen: " + created.message());
    kept.ready = created;
    return kept;
  }
  if (auto restricted = apply_rights(path, rights); !restricted) {
    kept.errors.push_back("[persist] Rechte von " + std::string(path) +
                          " nicht gesetzt: " + restricted.message());
    kept.ready = restricted;
  }
  return kept;
}

Result<FolderNotes> take_program_data_dir() {
  FolderNotes notes;
  if (auto info = platform::file_info(kProgramDataDir); info && info->kind != platform::FileKind::Folder) {
    notes.push_back(set_aside(kProgramDataDir,
                              info->kind == platform::FileKind::Link ? "eine Verknüpfung" : "eine Datei"));
  }
  if (auto created = platform::create_directories(kProgramDataDir); !created) return created.error();
  // Taken over, not set aside: its ui.log may be the desktop app's, and the names of the service's own files
  // are looked at one by one.
  if (auto taken = platform::restrict_writing_to_owner(kProgramDataDir); !taken) return taken.error();
  return notes;
}

FolderNotes keep_foreign_file_aside(std::string_view path) {
  if (auto stranger = stranger_at(path, platform::FileKind::File)) return {set_aside(path, *stranger)};
  return {};
}

FolderNotes open_file_to_users(std::string_view path) {
  FolderNotes notes;
  if (platform::make_file_writable_by_users(path)) return notes;
  // Not a single-named file: set aside, whoever owns it, and made anew.
  auto info = platform::file_info(path);
  const std::string what = !info                                      ? "etwas Unlesbares"
                           : info->kind == platform::FileKind::Link   ? "eine Verknüpfung"
                           : info->kind == platform::FileKind::Folder ? "ein Ordner"
                                                                      : "eine Datei mit einem zweiten Namen";
  notes.push_back(set_aside(path, what));
  if (auto opened = platform::make_file_writable_by_users(path); !opened)
    notes.push_back("[persist] " + std::string(platform::win_file_name(path)) +
                    " nicht für Benutzer geöffnet: " + opened.message());
  return notes;
}

void ensure_state_dir() {
  const KeptFolder kept = keep_service_folder(kStateDir, FolderRights::ServiceOnly);
  for (const std::string& line : kept.errors) log_error(line);
  if (kept.made && kept.ready.ok()) log_info("[persist] State-Ordner ACL gehärtet (SYSTEM+Admins).");
}

}  // namespace vantoro::service
