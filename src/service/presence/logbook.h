#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "service/presence/logbook_lines.h"
#include "shared/records/account.h"
#include "shared/records/logbook_entry.h"
#include "shared/result.h"

// The logbooks: one append-only, hash-chained file of JSON lines per account, each line holding
// its sequence number and the SHA-256 of the line before it.
namespace vantoro::service {

inline constexpr std::string_view kLogbookDir = R"(C:\ProgramData\Vantoro\state\logbook)";

// One open logbook. Its list equals the file's lines: a line enters the list only once it is on
// disk.
struct Logbook {
  platform::HeldFile file;  // closed after a rewrite failed half-way; the next line reopens it
  std::string path;
  LogbookLines lines;
  // The highest sequence number the backend acknowledged.
  std::uint64_t acknowledged = 0;
  // The open that registered it created the file.
  bool created = false;
  // A failed write left bytes that the file could not be cut back from; the next line first
  // rewrites the file from the list.
  bool needs_rewrite = false;
};

// The ledger's accounts part, behind its accounts lock: who is signed in for which Windows user,
// the device tokens and the open logbooks.
struct AccountsState {
  AccountsState(platform::Clock& clock, platform::Registry& registry) : clock(clock), registry(registry) {}

  // What every logbook line reads when it is written: system time, ticks and BootId.
  platform::Clock& clock;
  platform::Registry& registry;

  // Account id to device token, in byte order of the ids.
  std::map<std::string, std::string, std::less<>> device_tokens;
  records::Users users;
  std::map<std::string, Logbook, std::less<>> logbooks;
};

// Opens or creates ACCOUNT's logbook, cuts a damaged tail, appends a start line and registers it
// (replacing an earlier one). Failures are logged; the account then has no open logbook.
void open_logbook(AccountsState& accounts, std::string_view account);
// open_logbook unless the account's logbook is open.
void ensure_logbook_open(AccountsState& accounts, std::string_view account);

// Builds the next line of LOGBOOK for ENTRY and writes it to disk; only then it joins the list.
Status build_logbook_line(AccountsState& accounts, Logbook& logbook, const records::LogbookEntry& entry);

// One line in ACCOUNT's logbook; failures are logged and the entry is dropped.
void append_logbook(AccountsState& accounts, std::string_view account, const records::LogbookEntry& entry);

// ENTRY in every open logbook (an entry that names no account).
void append_facts_to_logbook(AccountsState& accounts, const records::LogbookEntry& entry);

// The account of the Windows user at the console (or, without CONSOLE_SID, of the user last seen
// there); a new console user is noted in windows_users.json.
std::optional<std::string> console_account(AccountsState& accounts,
                                           const std::optional<std::string>& console_sid);

// The backend acknowledged ACCOUNT's lines up to ACKNOWLEDGED: drops the lines before the last
// acknowledged one, which stays as the chain's anchor.
void prune_logbook(AccountsState& accounts, std::string_view account, std::uint64_t acknowledged);

// Replaces the file with the list through <account id>.tmp.
Status rewrite_logbook(Logbook& logbook);

// The sequence number of one line: a JSON object whose "seq" is an integer from 0 to 2^64 - 1.
std::optional<std::uint64_t> logbook_line_seq(std::string_view line);

}  // namespace vantoro::service
