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

FolderNotes secure_inside_program_data() {
  FolderNotes notes;
  const std::string log = platform::win_join(kProgramDataDir, kServiceLogName);
  for (const std::string& file : {log, log + ".1", std::string(kSessionWasActiveFlag)})
    add(notes, keep_foreign_file_aside(file));
  for (std::string_view file : {records::kUiLogPath, records::kUiLogOlderPath})
    add(notes, open_file_to_users(file));
  // The folders inside are looked at only where they exist; their writers make them when needed.
  const std::pair<std::string_view, FolderRights> folders[] = {{kNmhDir, FolderRights::OthersMayRead},
                                                               {kStateDir, FolderRights::ServiceOnly},
                                                               {kLogbookDir, FolderRights::ServiceOnly}};
  for (const auto& [folder, rights] : folders) {
    if (platform::file_info(folder)) add(notes, keep_service_folder(folder, rights).errors);
  }
  return notes;
}

}  // namespace

void secure_folders_and_open_log() {
  FolderNotes notes;
  auto taken = take_program_data_dir();
  if (taken) notes = std::move(*taken);
  add(notes, secure_inside_program_data());
  open_service_log();
  if (!taken)
    log_error("[persist] Rechte von " + std::string(kProgramDataDir) + " nicht gesetzt: " + taken.message());
  for (const std::string& line : notes) log_error(line);
}

}  // namespace vantoro::service
