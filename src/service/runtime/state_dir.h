#pragma once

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
};

// At the start, before anything reads or writes there: makes the folder at PATH one of the service's own
// with ACCESS, creating it when missing. A link, a file or a folder of another account at its place is set
// aside as <name>.corrupt (the latest one only) and a fresh folder made: whoever made it may have put
// anything inside, or keep a way to change it. When that cannot be done the folder is not ready, and nothing
// of the service is read or written there (see check_service_folders).
KeptFolder keep_service_folder(std::string_view path, platform::FolderAccess access);

// Makes C:\ProgramData\Vantoro the service's: made in one step that follows no link, or kept when it is the
// service's already. Whatever stands there instead (a link, a file, another account's folder) is set aside
// and the folder made again, a few times, since a user may put something back at once. Fails when the folder
// still is not the service's: then nothing may be read or written through that name.
KeptFolder take_program_data_dir();

// Sets aside what is at PATH unless it is a file the service made: a link, a folder, or a file of another
// account, which could read or change what the service writes there. Nothing there is fine.
FolderNotes keep_foreign_file_aside(std::string_view path);

// Makes the file at PATH one that users may write (created when missing). A link, a folder or a file with a
// second name in its place is set aside first: the desktop app, running as the student, writes it.
FolderNotes open_file_to_users(std::string_view path);

// For a writer of the service's folder at PATH (not at the start): makes it when missing and keeps its
// rights. Something else at its place is left there and the write refused with an ERROR line: only the start
// sets aside, once.
Status ensure_service_folder(std::string_view path, platform::FolderAccess access);

// ensure_service_folder for the state folder, closed to everybody but the service's own account (on
// Windows: SYSTEM and the Administrators group); logs when it made it. Every writer of a state
// file calls it first; a failure is logged, and the write itself then fails.
void ensure_state_dir();

// Whether every folder that holds PATH, from C:\ProgramData\Vantoro down, is one of the service's own: a
// folder that another account keeps, or a link, could change what the service reads there or take what it
// writes. Paths elsewhere are not looked at.
Status check_service_folders(std::string_view path);

// check_service_folders, and a file at PATH is not another account's: the service reads or writes it in place
// only when it made it. A link or a folder there is for the caller to see.
Status check_service_file(std::string_view path);

}  // namespace vantoro::service
