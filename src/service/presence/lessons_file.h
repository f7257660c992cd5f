#pragma once

#include <string_view>

#include "shared/records/ledger_records.h"
#include "shared/result.h"

// lessons.json, which only the ledger writes: read back exactly as it writes it, so that damage shows as
// damage instead of a state that lost what the damage touched.
namespace vantoro::service {

inline constexpr std::string_view kLessonsFile = R"(C:\ProgramData\Vantoro\state\lessons.json)";

// The saved state in TEXT, or the reader's error: unknown members, students and settings keys that are no
// account ids, settings other than the ones the ledger stores, and an alive mark whose boot identity no
// boot has.
Result<records::Saved> read_lessons_text(std::string_view text);

// The saved state; empty when lessons.json is missing or damaged (then kept aside and logged).
records::Saved load_lessons_file();

// Replaces lessons.json with SAVED, keeping a damaged file aside first.
Status save_lessons_file(const records::Saved& saved);

}  // namespace vantoro::service
