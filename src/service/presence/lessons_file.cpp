/*
 * Reads and writes lessons.json through one state-file descriptor whose reader is
 * read_lessons_text. The reader parses strictly, then rejects any student or settings key that is
 * not a stored account id, any settings it does not accept, and an alive mark with an invalid boot
 * id. A load that fails yields an empty Saved.
 */
#include "service/presence/lessons_file.h"

#include "service/lessons/accounts.h"
#include "service/lessons/auto_join.h"
#include "service/presence/clock.h"
#include "service/runtime/state_file.h"

namespace vantoro::service {
namespace {

// The account ids lessons.json names.
Status check_students(const records::Saved& saved) {
  // The checks run in a fixed order: current, decisions, known, then settings. The first bad id
  // ends the check.
  if (saved.current) {
    if (Status id = check_stored_account_id(saved.current->student); !id) return id;
  }
  for (const records::Decision& decision : saved.decisions) {
    if (Status id = check_stored_account_id(decision.student); !id) return id;
  }
  for (const records::Known& known : saved.known) {
    if (Status id = check_stored_account_id(known.student); !id) return id;
  }
  for (const auto& [account, settings] : saved.settings) {
    if (Status id = check_stored_account_id(account); !id) return id;
    // The account is prefixed so that the error names whose settings failed.
    if (Status stored = check_stored_lesson_settings(settings); !stored) {
      return make_error("settings of " + account + ": " + stored.message());
    }
  }
  return {};
}

// Pairs the path with read_lessons_text, so loading and replacing judge the file by the same
// reader.
constexpr OwnStateFile<records::Saved> kLessonsStateFile{kLessonsFile, &read_lessons_text};

}  // namespace

Result<records::Saved> read_lessons_text(std::string_view text) {
  auto saved = read_own_record<records::Saved>(text);
  if (!saved) return saved;
  if (Status students = check_students(*saved); !students) return students.error();
  if (saved->alive) {
    if (Status boot = check_stored_boot_id(saved->alive->boot); !boot) return boot.error();
  }
  return saved;
}

records::Saved load_lessons_file() {
  // A missing or unreadable file starts the ledger from an empty state.
  return load_own_state_file(kLessonsStateFile).value_or(records::Saved{});
}

Status save_lessons_file(const records::Saved& saved) {
  return replace_own_state_file(kLessonsStateFile, saved);
}

}  // namespace vantoro::service
