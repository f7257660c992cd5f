#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shared/result.h"

// The folders the service keeps its files in, and what lies at its names there. Everything here runs as the
// system; a student may have made a folder or put a file or link at one of these places before the service
// first ran (every user may create folders in C:\ProgramData).
namespace vantoro::service {

enum class FolderRights {
  ServiceOnly,    // the state folders: nobody else may even read them
  OthersMayRead,  // C:\ProgramData\Vantoro and nmh: the desktop app and the browsers read there
};

// ERROR lines for the service log, collected where the log may not be open yet.
using FolderNotes = std::vector<std::string>;

struct KeptFolder {
  Status ready;       // the folder is there, the service's, with its rights
  bool made = false;  // it is new: nothing was there, or what was there has been set aside
  FolderNotes errors;
};

// Makes the folder at PATH one of the service's own with RIGHTS, creating it when missing. A link, a file or
// a folder of another account at its place is set aside as <name>.corrupt (the latest one only) and a fresh
// folder made: whoever made it may have put anything inside, or keep a way to change it.
KeptFolder keep_service_folder(std::string_view path, FolderRights rights);

// Makes C:\ProgramData\Vantoro the service's, taking over a folder another account made first (the desktop
// app may, for its ui.log); a link or file in its place is set aside. Fails when the folder cannot be made
// so.
Result<FolderNotes> take_program_data_dir();

// Sets aside what is at PATH unless it is a file the service made: a link, a folder, or a file of another
// account, which could read or change what the service writes there. Nothing there is fine.
FolderNotes keep_foreign_file_aside(std::string_view path);

// Makes the file at PATH one that users may write (created when missing), setting aside a link or anything
// else but a single-named file in its place: the desktop app, running as the student, writes it.
FolderNotes open_file_to_users(std::string_view path);

// Makes sure the service's state folder exists and is closed to everybody but the service's
// own account (on Windows: SYSTEM and the Administrators group). Every writer of a state file
// calls it first. Failures are logged, never reported: the caller writes (or fails) all the same.
void ensure_state_dir();

}  // namespace vantoro::service
