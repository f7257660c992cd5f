#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "shared/result.h"

// The folders the service keeps its files in, and what lies at its names there. Everything here runs as the
// system; a student may have made a folder or put a file or link at one of these places before the service
// first ran (every user may create folders in C:\ProgramData).
namespace vantoro::service {

// ERROR lines for the service log, collected where the log may not be open yet.
using FolderNotes = std::vector<std::string>;

struct KeptFolder {
  Status ready;       // the folder is there, the service's, with its rights
  bool made = false;  // it is new: nothing was there, or what was there has been set aside
  FolderNotes errors;
  // When ready: the folder itself, opened through the look that decided it, for what is done in it next.
  std::optional<platform::Folder> folder;
};

// At the start, before anything reads or writes there: makes the folder at PATH one of the service's own
// with ACCESS, creating it when missing. A link, a file or a folder of another account at its place is set
// aside (move_aside: as <name>.corrupt, the latest one only, or under a fresh name beside it where that one
// cannot be cleared) and a fresh folder made: whoever made it may have put anything inside, or keep a way to
// change it. Since a user may put something back at once, that is tried a few times; a set-aside that fails
// ends the tries (one that finds nothing there any more counts as gone and the folder is claimed once more,
// within the same tries). Each place has the spelling given here:
// an entry that differs from it only in letter case is not the service's place, and never becomes it. When
// the folder is not the service's in the end, or a folder that holds it is not, it is not ready (the error
// says why), and nothing of the service is read or written there (see check_service_folders). ERRORS holds a
// line for each set-aside.
KeptFolder keep_service_folder(std::string_view path, platform::FolderAccess access);

// keep_service_folder for C:\ProgramData\Vantoro itself, open for everybody to read. Not ready: nothing may
// be read or written through that name, and the error is the one line to log.
KeptFolder take_program_data_dir();

// Sets aside what is at PATH unless it is a file the service made: a link, a folder, or a file of another
// account, which could read or change what the service writes there. Nothing there is fine.
FolderNotes keep_foreign_file_aside(std::string_view path);

// Makes the file at PATH one that users may write (created when missing). A link, a folder or a file with a
// second name in its place is set aside first: the desktop app, running as the student, writes it.
FolderNotes open_file_to_users(std::string_view path);

// For a writer of the service's folder at PATH (not at the start): claims every folder from
// C:\ProgramData\Vantoro down to PATH, making what is missing and keeping the service's own with its rights.
// None is skipped because it exists: by the time a writer looks, a user may have put a link there. Something
// else at any of those places is left there and the write refused with an ERROR line: only the start sets
// aside, once.
Status ensure_service_folder(std::string_view path, platform::FolderAccess access);

// ensure_service_folder for the state folder, closed to everybody but the service's own account (on
// Windows: SYSTEM and the Administrators group); logs when it made it. Every writer of a state file calls it
// first and writes nothing when it fails (the failure is logged).
Status ensure_state_dir();

// Whether every folder that holds PATH, from C:\ProgramData\Vantoro down, is one of the service's own: a
// folder that another account keeps, or a link, could change what the service reads there or take what it
// writes. Each folder is decided from one look (platform::look_at), outermost first, and a folder once the
// service's stays so, since no other account can rename or replace what is in it. A missing
// C:\ProgramData\Vantoro is refused too, since any user may put a link at its place before it is used; a
// missing folder inside it is not, since only the service can make one there. Paths elsewhere are not looked
// at.
Status check_service_folders(std::string_view path);

// Removes the service's folder at PATH with everything in it, through folders of the service's own only
// (decided as check_service_folders does) and following no link (a link inside is removed itself). False
// when it or a folder on the way is missing: then nothing is removed. An error when one of them is not the
// service's: nothing is removed there either.
Result<bool> remove_service_folder(std::string_view path);

// check_service_folders, and a file at PATH is not another account's: the service reads or writes it in place
// only when it made it. A link or a folder there is for the caller to see.
Status check_service_file(std::string_view path);

// For a reader: check_service_file, but a missing folder on the way, C:\ProgramData\Vantoro too, is no
// error: false, since nothing can be at PATH then, and nothing is looked through.
Result<bool> service_file_may_be_there(std::string_view path);

}  // namespace vantoro::service
