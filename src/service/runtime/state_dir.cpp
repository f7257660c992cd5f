#include "service/runtime/state_dir.h"

#include <optional>

#include "platform/file_owner.h"
#include "platform/os_error.h"
#include "platform/winpath.h"
#include "service/runtime/move_aside.h"
#include "service/runtime/service_log.h"
#include "service/runtime/settings.h"

namespace vantoro::service {
namespace {

using platform::FolderAccess;
using platform::FolderClaim;

// Set-asides at the start before a folder is given up: a user may put something back at once after each.
constexpr int kSetAsideAttempts = 5;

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

// What a folder's claim found in its place: a folder there is another account's.
Stranger stranger_of(const platform::Occupant& occupant) {
  if (occupant.kind == platform::FileKind::Folder) return {Found::ForeignFolder, occupant.owner};
  return {kind_found(occupant.kind), {}};
}

// One look at a place of the service's: nothing there, what the service keeps there (EXPECTED, its own), or
// something else; for a folder of its own, that folder, opened through the look.
struct Place {
  bool missing = false;
  std::optional<Stranger> stranger;
  std::optional<platform::Folder> folder;
};

Place judge(Result<std::optional<platform::Look>> look, platform::FileKind expected) {
  if (!look) return {false, Stranger{Found::Unreadable, look.message()}, std::nullopt};
  if (!*look) return {true, std::nullopt, std::nullopt};
  const platform::Look& seen = **look;
  if (seen.kind != expected) return {false, Stranger{kind_found(seen.kind), {}}, std::nullopt};
  if (seen.owner.this_account) return {};
  return {false,
          Stranger{expected == platform::FileKind::Folder ? Found::ForeignFolder : Found::ForeignFile,
                   seen.owner.id},
          std::nullopt};
}

Place look_at_place(std::string_view path, platform::FileKind expected) {
  return judge(platform::look_at(path), expected);
}

// The look at the place PATH inside PARENT, under PATH's last name as written.
Place look_inside(const platform::Folder& parent, std::string_view path, platform::FileKind expected) {
  auto entry = parent.look_at(platform::win_file_name(path));
  if (!entry) return judge(entry.error(), expected);
  if (!*entry) return judge(std::optional<platform::Look>(), expected);
  Place place = judge(std::optional<platform::Look>((*entry)->look), expected);
  place.folder = std::move((*entry)->folder);
  return place;
}

struct SetAside {
  bool moved = false;
  bool gone = false;  // nothing was there any more to move
  std::string note;   // the ERROR line
  std::string cause;  // why it was not moved
};

// Moves what is at PATH, inside PARENT, out of the service's way (move_aside), replacing nothing.
SetAside set_aside(const platform::Folder& parent, std::string_view path, const Stranger& found) {
  const std::string name(platform::win_file_name(path));
  auto moved = move_aside(parent, name);
  if (!moved) {
    return {false, platform::is_not_found(moved.error()),
            "[persist] An der Stelle von " + name + " liegt " + in_words(found) +
                "; Beiseitelegen fehlgeschlagen: " + moved.message(),
            moved.message()};
  }
  if (found.kind == Found::Link) return {true, false, link_kept_aside_message(name, *moved), {}};
  return {true,
          false,
          "[persist] An der Stelle von " + name + " lag " + in_words(found) + "; beiseitegelegt als " +
              platform::win_join(parent.path(), *moved) + ".",
          {}};
}

// set_aside through the folder that holds PATH.
SetAside set_aside(std::string_view path, const Stranger& found) {
  auto parent = platform::Folder::open(platform::win_parent(path).value_or(std::string()));
  if (!parent) {
    const std::string name(platform::win_file_name(path));
    return {false, false,
            "[persist] An der Stelle von " + name + " liegt " + in_words(found) +
                "; Beiseitelegen fehlgeschlagen: " + parent.message(),
            parent.message()};
  }
  return set_aside(*parent, path, found);
}

constexpr std::string_view kPersistPrefix = "[persist] ";

std::string not_used(std::string_view path) {
  return "Der Ordner " + std::string(path) + " gehört nicht dem Service und wird nicht benutzt.";
}

// C:\ProgramData, the system's folder that holds the service's; on a fresh test root it may be missing.
Result<platform::Folder> open_program_data_parent() {
  const auto parent = platform::win_parent(kProgramDataDir);
  if (!platform::path_exists(*parent)) (void)platform::create_directories(*parent);
  return platform::Folder::open(*parent);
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

// What the claim of a folder does with whatever stands at its place instead: the start sets it aside (whoever
// put it there may have put anything inside, or keep a way to change it); a writer refuses, and leaves it to
// the next start.
enum class Strangers { SetAside, Refuse };

// The error of a claim that gave up on PATH after CLAIMS claims; LAST is what stood there at the last one.
using GiveUpText = std::string (*)(std::string_view path, int claims, const std::string& last);

std::string not_used_text(std::string_view path, int, const std::string&) { return not_used(path); }

std::string program_data_text(std::string_view path, int claims, const std::string& last) {
  return std::string(path) + " ist nach " + std::to_string(claims) +
         (claims == 1 ? " Versuch" : " Versuchen") + " kein Ordner des Service" +
         (last.empty() ? std::string() : " (zuletzt lag dort " + last + ")") +
         "; dort wird nichts gelesen oder geschrieben.";
}

// The one claim of the folder PATH inside PARENT: made or kept with ACCESS in a step that follows no link,
// under PATH's last name as written. What stands there instead is set aside and the folder made again, up to
// kSetAsideAttempts times, or refused, as STRANGERS says; a set-aside that fails ends the tries, since it
// would fail again, but one that found nothing there any more counts as gone again.
KeptFolder claim_folder(const platform::Folder& parent, std::string_view path, FolderAccess access,
                        Strangers strangers, GiveUpText give_up) {
  KeptFolder kept;
  std::string last;
  int claims = 0;
  for (;;) {
    ++claims;
    auto claimed = parent.claim(platform::win_file_name(path), access);
    if (!claimed) {
      kept.ready = make_error("Ordner " + std::string(path) + " nicht angelegt: " + claimed.message());
      return kept;
    }
    if (claimed->claim != FolderClaim::Occupied) {
      kept.made = claimed->claim == FolderClaim::Made;
      kept.folder = std::move(claimed->folder);
      return kept;
    }
    // What stood there at this claim, the last one so far; nothing when it went again before the look.
    last = claimed->occupant ? in_words(stranger_of(*claimed->occupant)) : std::string();
    if (claims > kSetAsideAttempts) break;
    if (!claimed->occupant) continue;  // gone again: the next claim may make the folder
    if (strangers == Strangers::Refuse) break;
    SetAside aside = set_aside(parent, path, stranger_of(*claimed->occupant));
    if (aside.gone) continue;  // it went before the move: the next claim may make the folder
    kept.errors.push_back(std::move(aside.note));
    if (!aside.moved) {
      // The cause goes into the final error too: a service that the manager started has no standard error.
      last += "; Beiseitelegen fehlgeschlagen: " + aside.cause;
      break;
    }
  }
  kept.ready = make_error(give_up(path, claims, last));
  return kept;
}

// A writer's claim of every folder from C:\ProgramData\Vantoro down to PATH, outermost first, each by the one
// claim inside the folder the claim before it gave: an existing folder is never skipped, since what exists by
// the time a writer looks may be a link that another account put there a moment ago. Tells whether the
// folder at PATH is new.
Result<bool> ensure_folder(std::string_view path, FolderAccess access) {
  auto parent = open_program_data_parent();
  if (!parent) {
    log_error(std::string(kPersistPrefix) + "Ordner " + std::string(kProgramDataDir) +
              " nicht angelegt: " + parent.message());
    return parent.error();
  }
  platform::Folder current = std::move(*parent);
  std::vector<std::string> folders = service_folders_holding(path);
  folders.emplace_back(path);
  bool made = false;
  for (const std::string& folder : folders) {
    const bool outermost = platform::win_paths_equal(folder, kProgramDataDir);
    const FolderAccess wanted = folder == folders.back() ? access
                                : outermost              ? FolderAccess::OthersMayRead
                                                         : FolderAccess::OwnerOnly;
    KeptFolder kept = claim_folder(current, folder, wanted, Strangers::Refuse, not_used_text);
    if (!kept.ready) {
      log_error(std::string(kPersistPrefix) + kept.ready.message());
      return kept.ready.error();
    }
    made = kept.made;
    current = std::move(*kept.folder);
  }
  return made;
}

// How a walk down the service's folders ended: through every one, or at one that is missing, below which
// nothing is.
enum class Walked { Through, AtAMissingFolder };

struct Walk {
  Walked end = Walked::Through;
  // Walked through: the innermost folder, opened through the look that decided it; none for no folders.
  std::optional<platform::Folder> last;
};

// What a walk makes of a missing C:\ProgramData\Vantoro: a writer's or a start's check refuses it, since any
// user may put something at its place before it is used; to a reader or a removal there is nothing there.
// Further in, a missing folder is always nothing there: only the service can make one.
enum class OutermostMissing { Refused, NothingThere };

Result<Walk> outermost_missing(OutermostMissing outermost, std::string_view what_not) {
  if (outermost == OutermostMissing::Refused)
    return make_error("Der Ordner " + std::string(kProgramDataDir) + " fehlt; " + std::string(what_not));
  return Walk{Walked::AtAMissingFolder, std::nullopt};
}

// Decides each of FOLDERS, from C:\ProgramData\Vantoro down, from one look that follows no link, each inside
// the folder the look before it decided and under its name as written. Once a folder is the service's, no
// other account can rename or replace what is in it, so each later look goes through folders that are still
// the ones looked at; a folder seen a moment ago is never taken on trust. Something else at any of them is an
// error ending with WHAT_NOT, and so is a missing C:\ProgramData\Vantoro where OUTERMOST says so.
Result<Walk> walk_service_folders(const std::vector<std::string>& folders, OutermostMissing outermost,
                                  std::string_view what_not) {
  if (folders.empty()) return Walk{};
  auto parent = platform::Folder::open(*platform::win_parent(kProgramDataDir));
  if (!parent) {
    if (platform::is_not_found(parent.error())) return outermost_missing(outermost, what_not);
    return make_error("Der Ordner " + std::string(kProgramDataDir) + " ist nicht erreichbar (" +
                      parent.message() + "); " + std::string(what_not));
  }
  platform::Folder current = std::move(*parent);
  for (const std::string& folder : folders) {
    Place place = look_inside(current, folder, platform::FileKind::Folder);
    if (place.stranger)
      return make_error("An der Stelle des Ordners " + folder + " liegt " + in_words(*place.stranger) + "; " +
                        std::string(what_not));
    if (place.missing) {
      if (platform::win_paths_equal(folder, kProgramDataDir)) return outermost_missing(outermost, what_not);
      return Walk{Walked::AtAMissingFolder, std::nullopt};
    }
    current = std::move(*place.folder);
  }
  return Walk{Walked::Through, std::move(current)};
}

constexpr std::string_view kNothingUsed = "dort wird nichts gelesen oder geschrieben.";

// check_service_file's walk, and then one look at the file inside the last folder walked through.
Result<Walked> check_file_place(std::string_view path, OutermostMissing outermost) {
  auto walked = walk_service_folders(service_folders_holding(path), outermost, kNothingUsed);
  if (!walked) return walked.error();
  if (walked->end == Walked::AtAMissingFolder) return walked->end;
  const Place place = walked->last ? look_inside(*walked->last, path, platform::FileKind::File)
                                   : look_at_place(path, platform::FileKind::File);
  if (!place.stranger ||
      (place.stranger->kind != Found::ForeignFile && place.stranger->kind != Found::Unreadable))
    return walked->end;
  return make_error("An der Stelle von " + std::string(platform::win_file_name(path)) + " liegt " +
                    in_words(*place.stranger) + "; sie wird weder gelesen noch geschrieben.");
}

}  // namespace

KeptFolder keep_service_folder(std::string_view path, FolderAccess access) {
  KeptFolder kept;
  auto walked = walk_service_folders(service_folders_holding(path), OutermostMissing::Refused, kNothingUsed);
  if (!walked) {
    kept.ready = walked.error();
    return kept;
  }
  if (walked->end == Walked::AtAMissingFolder || !walked->last) {
    kept.ready = make_error("Ordner " + std::string(path) + " nicht angelegt: Der Ordner darüber fehlt.");
    return kept;
  }
  return claim_folder(*walked->last, path, access, Strangers::SetAside, not_used_text);
}

KeptFolder take_program_data_dir() {
  auto parent = open_program_data_parent();
  if (!parent) {
    KeptFolder kept;
    kept.ready =
        make_error("Ordner " + std::string(kProgramDataDir) + " nicht angelegt: " + parent.message());
    return kept;
  }
  return claim_folder(*parent, kProgramDataDir, FolderAccess::OthersMayRead, Strangers::SetAside,
                      program_data_text);
}

FolderNotes keep_foreign_file_aside(std::string_view path) {
  if (const Place place = look_at_place(path, platform::FileKind::File); place.stranger)
    return {set_aside(path, *place.stranger).note};
  return {};
}

FolderNotes open_file_to_users(std::string_view path) {
  const std::string name(platform::win_file_name(path));
  Status opened = platform::make_file_writable_by_users(path);
  if (opened) return {};
  // Only what could widen or redirect the users' write is set aside; any other failure (a full disk) is what
  // it is, and a healthy file stays.
  auto look = platform::look_at(path);
  const platform::Look* seen = look && *look ? &**look : nullptr;
  const bool second_name = seen && seen->kind == platform::FileKind::File && seen->names > 1;
  if (!seen || (seen->kind == platform::FileKind::File && !second_name))
    return {"[persist] " + name + " nicht für Benutzer geöffnet: " + opened.message()};
  FolderNotes notes{
      set_aside(path, second_name ? Stranger{Found::SecondName, {}} : Stranger{kind_found(seen->kind), {}})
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

Status ensure_state_dir() {
  auto ensured = ensure_folder(kStateDir, FolderAccess::OwnerOnly);
  if (!ensured) return ensured.error();
  if (*ensured) log_info("[persist] State-Ordner ACL gehärtet (SYSTEM+Admins).");
  return {};
}

Status check_service_folders(std::string_view path) {
  auto walked = walk_service_folders(service_folders_holding(path), OutermostMissing::Refused, kNothingUsed);
  if (!walked) return walked.error();
  return {};
}

Result<bool> remove_service_folder(std::string_view path) {
  constexpr std::string_view kNothingRemoved = "dort wird nichts entfernt.";
  auto walked =
      walk_service_folders(service_folders_holding(path), OutermostMissing::NothingThere, kNothingRemoved);
  if (!walked) return walked.error();
  if (walked->end == Walked::AtAMissingFolder || !walked->last) return false;
  const Place place = look_inside(*walked->last, path, platform::FileKind::Folder);
  if (place.stranger)
    return make_error("An der Stelle des Ordners " + std::string(path) + " liegt " +
                      in_words(*place.stranger) + "; " + std::string(kNothingRemoved));
  if (place.missing) return false;
  // Removed through the folder that holds it, as the walk decided it.
  if (Status removed = walked->last->remove_tree(platform::win_file_name(path)); !removed)
    return removed.error();
  return true;
}

Status check_service_file(std::string_view path) {
  auto checked = check_file_place(path, OutermostMissing::Refused);
  if (!checked) return checked.error();
  return {};
}

Result<bool> service_file_may_be_there(std::string_view path) {
  auto checked = check_file_place(path, OutermostMissing::NothingThere);
  if (!checked) return checked.error();
  return *checked == Walked::Through;
}

}  // namespace vantoro::service
