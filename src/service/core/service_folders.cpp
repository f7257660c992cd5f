#include "service/core/service_folders.h"

#include "platform/files.h"
#include "platform/winpath.h"
#include "service/install/install_settings.h"
#include "service/presence/logbook.h"
#include "service/runtime/service_log.h"
#include "service/runtime/settings.h"
#include "service/runtime/state_dir.h"

namespace vantoro::service {
namespace {

void add(FolderNotes& notes, FolderNotes more) {
  notes.insert(notes.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

std::string service_log_path() { return platform::win_join(kProgramDataDir, kServiceLogName); }

FolderNotes secure_inside_program_data() {
  FolderNotes notes;
  const std::string log = service_log_path();
  for (const std::string& file : {log, log + ".1", std::string(kSessionWasActiveFlag)})
    add(notes, keep_foreign_file_aside(file));
  for (std::string_view file : {records::kUiLogPath, records::kUiLogOlderPath})
    add(notes, open_file_to_users(file));
  // The folders inside are looked at only where they exist; their writers make them when needed.
  const std::pair<std::string_view, platform::FolderAccess> folders[] = {
      {kNmhDir, platform::FolderAccess::OthersMayRead},
      {kStateDir, platform::FolderAccess::OwnerOnly},
      {kLogbookDir, platform::FolderAccess::OwnerOnly}};
  for (const auto& [folder, access] : folders) {
    if (!platform::file_info(folder)) continue;
    KeptFolder kept = keep_service_folder(folder, access);
    add(notes, std::move(kept.errors));
    if (!kept.ready) notes.push_back("[persist] " + kept.ready.message());
  }
  return notes;
}

}  // namespace

Status secure_folders_and_open_log() {
  KeptFolder taken = take_program_data_dir();
  FolderNotes notes = std::move(taken.errors);
  if (!taken.ready) {
    // The caller ends the start with the one line that says why.
    for (const std::string& line : notes) log_error(line);
    return taken.ready;
  }
  add(notes, secure_inside_program_data());
  // A service.log that another account still holds is not written: the lines go to standard error only.
  // The log is written through the folder the claim above decided, never looked up by name again.
  if (Status log_place = check_service_file(service_log_path()); log_place) {
    open_service_log(std::move(*taken.folder));
  } else {
    notes.push_back("[persist] " + log_place.message());
  }
  for (const std::string& line : notes) log_error(line);
  return {};
}

}  // namespace vantoro::service
