#include "service/runtime/state_dir.h"

#include <optional>

#include "platform/file_owner.h"
#include "platform/winpath.h"
#include "service/runtime/service_log.h"
#include "service/runtime/settings.h"

namespace vantoro::service {
namespace {

using platform::FolderAccess;
using platform::FolderClaim;

// Tries to make or keep one of the service's folders where something else may come back at once.
constexpr int kClaimAttempts = 5;

// What stands at a place of the service's that it did not make.
enum class Found { Link, File, Folder, Other, ForeignFile, ForeignFolder, Unreadable, SecondName };

struct Stranger {
  Found kind = Found::Other;
  std::string detail;  // the owner, or why it could not be read
};

std::string in_words(const Stranger& found) {
  switch (found.kind) {
    case Found::Link:
      return "eine Verknüpfung";
    case Found::File:
      return "eine Datei";
    case Found::Folder:
      return "ein Ordner";
    case Found::Other:
      return "etwas anderes";
    case Found::ForeignFile:
      return "eine Datei eines anderen Kontos (Besitzer " + found.detail + ")";
    case Found::ForeignFolder:
      return "ein Ordner eines anderen Kontos (Besitzer " + found.detail + ")";
    case Found::Unreadable:
      return found.detail.empty() ? "etwas Unlesbares" : "etwas Unlesbares (" + found.detail + ")";
    case Found::SecondName:
      return "eine Datei mit einem zweiten Namen";
  }
  return "etwas anderes";
}

Found kind_found(platform::FileKind kind) {
  switch (kind) {
    case platform::FileKind::Link:
      return Found::Link;
    case platform::FileKind::File:
      return Found::File;
    case platform::FileKind::Folder:
      return Found::Folder;
    case platform::FileKind::Other:
      break;
  }
  return Found::Other;
}

// What stands at PATH, unless it is what the service keeps there (EXPECTED, its own) or nothing.
std::optional<Stranger> stranger_at(std::string_view path, platform::FileKind expected) {
  auto info = platform::file_info(path);
  if (!info) return std::nullopt;
  if (info->kind != expected) return Stranger{kind_found(info->kind), {}};
  auto owner = platform::file_owner(path);
  if (!owner) return Stranger{Found::Unreadable, owner.message()};
  if (owner->system_or_administrators) return std::nullopt;
  return Stranger{expected == platform::FileKind::Folder ? Found::ForeignFolder : Found::ForeignFile,
                  owner->id};
}

struct SetAside {
  bool moved = false;
  std::string note;  // the ERROR line
};

// Moves what is at PATH to <PATH>.corrupt, replacing an older one.
SetAside set_aside(std::string_view path, const Stranger& found) {
  const std::string name(platform::win_file_name(path));
  const std::string aside = std::string(path) + std::string(kCorruptSuffix);
  (void)platform::remove_tree(aside);
  if (auto moved = platform::rename_file(path, aside); !moved) {
    return {false, "[persist] An der Stelle von " + name + " liegt " + in_words(found) +
                       "; Beiseitelegen fehlgeschlagen: " + moved.message()};
  }
  if (found.kind == Found::Link) return {true, link_kept_aside_message(name)};
  return {true, "[persist] An der Stelle von " + name + " lag " + in_words(found) + "; beiseitegelegt als " +
                    aside + "."};
}

constexpr std::string_view kPersistPrefix = "[persist] ";

std::string not_used(std::string_view path) {
  return std::string(kPersistPrefix) + "Der Ordner " + std::string(path) +
         " gehört nicht dem Service und wird nicht benutzt.";
}

// C:\ProgramData is the system's; on a fresh test root it may be missing.
void make_program_data_parent() {
  if (auto parent = platform::win_parent(kProgramDataDir); parent && !platform::path_exists(*parent))
    (void)platform::create_directories(*parent);
}

// Every folder from C:\ProgramData\Vantoro down to the one that holds PATH, outermost first; none for a path
// elsewhere.
std::vector<std::string> service_folders_holding(std::string_view path) {
  std::vector<std::string> folders;
  for (auto folder = platform::win_parent(path); folder; folder = platform::win_parent(*folder)) {
    folders.insert(folders.begin(), *folder);
    if (platform::win_paths_equal(*folder, kProgramDataDir)) return folders;
  }
  return {};
}

// ensure_service_folder, telling whether the folder at PATH is new.
Result<bool> ensure_folder(std::string_view path, FolderAccess access) {
  if (Status held = check_service_folders(path); !held) {
    log_error("[persist] " + held.message());
    return held.error();
  }
  // Folders missing on the way are made as the start would have: C:\ProgramData\Vantoro open to read, the
  // state folder closed.
  make_program_data_parent();
  std::vector<std::string> folders = service_folders_holding(path);
  folders.emplace_back(path);
  bool made = false;
  for (const std::string& folder : folders) {
    const bool outermost = platform::win_paths_equal(folder, kProgramDataDir);
    const bool own = folder == folders.back();
    if (!own && platform::path_exists(folder)) continue;
    auto claimed = platform::claim_own_folder(folder, own         ? access
                                                      : outermost ? FolderAccess::OthersMayRead
                                                                  : FolderAccess::OwnerOnly);
    if (!claimed) {
      log_error("[persist] Ordner anlegen fehlgeschlagen: " + claimed.message());
      return claimed.error();
    }
    if (*claimed == FolderClaim::Occupied) {
      const std::string line = not_used(folder);
      log_error(line);
      return make_error(line.substr(kPersistPrefix.size()));
    }
    made = *claimed == FolderClaim::Made;
  }
  return made;
}

}  // namespace

KeptFolder keep_service_folder(std::string_view path, FolderAccess access) {
  KeptFolder kept;
  if (Status held = check_service_folders(path); !held) {
    kept.errors.push_back("[persist] " + held.message());
    kept.ready = held;
    return kept;
  }
  for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
    auto claimed = platform::claim_own_folder(path, access);
    if (!claimed) {
      kept.errors.push_back("[persist] Ordner anlegen fehlgeschlagen: " + claimed.message());
      kept.ready = claimed.error();
      return kept;
    }
    if (*claimed != FolderClaim::Occupied) {
      kept.made = kept.made || *claimed == FolderClaim::Made;
      return kept;
    }
    auto found = stranger_at(path, platform::FileKind::Folder);
    if (!found) continue;  // gone meanwhile
    SetAside aside = set_aside(path, *found);
    kept.errors.push_back(std::move(aside.note));
    if (!aside.moved) break;  // it would fail again: the folder stays unused
  }
  kept.errors.push_back(not_used(path));
  kept.ready = make_error(kept.errors.back().substr(kPersistPrefix.size()));
  return kept;
}

KeptFolder take_program_data_dir() {
  KeptFolder taken;
  make_program_data_parent();
  std::string last;
  for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
    auto claimed = platform::claim_own_folder(kProgramDataDir, FolderAccess::OthersMayRead);
    if (!claimed) {
      taken.ready =
          make_error("Ordner " + std::string(kProgramDataDir) + " nicht angelegt: " + claimed.message());
      return taken;
    }
    if (*claimed != FolderClaim::Occupied) {
      taken.made = *claimed == FolderClaim::Made;
      return taken;
    }
    auto found = stranger_at(kProgramDataDir, platform::FileKind::Folder);
    if (!found) continue;
    last = in_words(*found);
    taken.errors.push_back(set_aside(kProgramDataDir, *found).note);
  }
  taken.ready = make_error(std::string(kProgramDataDir) + " ist nach " + std::to_string(kClaimAttempts) +
                           " Versuchen kein Ordner des Service" +
                           (last.empty() ? std::string() : " (zuletzt lag dort " + last + ")") +
                           "; dort wird nichts gelesen oder geschrieben.");
  return taken;
}

FolderNotes keep_foreign_file_aside(std::string_view path) {
  if (auto stranger = stranger_at(path, platform::FileKind::File)) return {set_aside(path, *stranger).note};
  return {};
}

FolderNotes open_file_to_users(std::string_view path) {
  const std::string name(platform::win_file_name(path));
  Status opened = platform::make_file_writable_by_users(path);
  if (opened) return {};
  // Only what could widen or redirect the users' write is set aside; any other failure (a full disk) is what
  // it is, and a healthy file stays.
  auto info = platform::file_info(path);
  const bool second_name = info && info->kind == platform::FileKind::File && info->names > 1;
  if (!info || (info->kind == platform::FileKind::File && !second_name))
    return {"[persist] " + name + " nicht für Benutzer geöffnet: " + opened.message()};
  FolderNotes notes{
      set_aside(path, second_name ? Stranger{Found::SecondName, {}} : Stranger{kind_found(info->kind), {}})
          .note};
  if (opened = platform::make_file_writable_by_users(path); !opened)
    notes.push_back("[persist] " + name + " nicht für Benutzer geöffnet: " + opened.message());
  return notes;
}

Status ensure_service_folder(std::string_view path, FolderAccess access) {
  auto ensured = ensure_folder(path, access);
  if (!ensured) return ensured.error();
  return {};
}

void ensure_state_dir() {
  auto ensured = ensure_folder(kStateDir, FolderAccess::OwnerOnly);
  if (ensured && *ensured) log_info("[persist] State-Ordner ACL gehärtet (SYSTEM+Admins).");
}

Status check_service_folders(std::string_view path) {
  for (const std::string& folder : service_folders_holding(path)) {
    // What is missing is made by its writer, inside a folder of the service's.
    if (!platform::path_exists(folder)) return {};
    if (auto found = stranger_at(folder, platform::FileKind::Folder))
      return make_error("An der Stelle des Ordners " + folder + " liegt " + in_words(*found) +
                        "; dort wird nichts gelesen oder geschrieben.");
  }
  return {};
}

Status check_service_file(std::string_view path) {
  if (Status held = check_service_folders(path); !held) return held;
  auto found = stranger_at(path, platform::FileKind::File);
  if (!found || (found->kind != Found::ForeignFile && found->kind != Found::Unreadable)) return {};
  return make_error("An der Stelle von " + std::string(platform::win_file_name(path)) + " liegt " +
                    in_words(*found) + "; sie wird weder gelesen noch geschrieben.");
}

}  // namespace vantoro::service
