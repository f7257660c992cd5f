#include "service/presence/logbook.h"

#include <algorithm>
#include <chrono>

#include "service/lessons/accounts.h"
#include "service/presence/clock.h"
#include "service/runtime/service_log.h"
#include "service/runtime/settings.h"
#include "service/runtime/state_dir.h"
#include "service/runtime/state_file.h"
#include "shared/crypto/sha256.h"
#include "shared/json/json.h"
#include "shared/text/byte_buffer.h"
#include "shared/text/hex.h"
#include "shared/text/utf8.h"

namespace vantoro::service {
namespace {

struct LineSeq {
  std::uint64_t seq = 0;
};

}  // namespace
}  // namespace vantoro::service

template <>
struct vantoro::json::Record<vantoro::service::LineSeq> {
  using T = vantoro::service::LineSeq;
  static constexpr std::string_view description = "struct LineSeq";
  static constexpr auto fields = std::tuple{field("seq", &T::seq)};
};

namespace vantoro::service {
namespace {

void log_failure(std::string_view what, std::string_view account, std::string_view error) {
  log_error("[logbook] " + std::string(what) + " (" + std::string(account) + "): " + std::string(error));
}

std::string logbook_path(std::string_view account) {
  return std::string(kLogbookDir) + "\\" + std::string(account) + ".jsonl";
}

// <account id>.tmp beside the logbook.
std::string rewrite_path(std::string_view path) {
  return std::string(path.substr(0, path.rfind('.'))) + ".tmp";
}

struct ReadableLines {
  LogbookLines lines;
  // The lines, each ended by "\n", are the whole text: nothing to cut or mend.
  bool whole = false;
  // The lines from the first unreadable one on, which the open cuts, and that one's number (from 1).
  std::size_t cut = 0;
  std::size_t first_cut = 0;
  // The file's text as it was, kept when lines are cut.
  text::ByteBuffer damaged;
};

// No logbook line is shorter than its head. Room for the spans of as many lines costs address space only:
// what is not used is never touched.
constexpr std::size_t kShortestLine = 128;

// The lines of TEXT up to the first that is not valid UTF-8 or has no readable "seq", each checked as the
// one pass over the text finds it. A whole text becomes the list's buffer as it is.
ReadableLines readable_lines(text::ByteBuffer text) {
  const std::string_view all = text.view();
  std::vector<LogbookLines::Span> spans;
  spans.reserve(all.size() / kShortestLine + 1);
  std::string_view rest = all;
  bool whole = true;
  while (!rest.empty()) {
    const auto length = text::valid_utf8_line(rest);
    if (!length) break;
    const bool ended = *length < rest.size();
    std::string_view line = rest.substr(0, *length);
    if (!ended || line.ends_with('\r')) whole = false;
    if (ended && line.ends_with('\r')) line.remove_suffix(1);
    const auto seq = logbook_line_seq(line);
    if (!seq) break;
    spans.push_back({*seq, static_cast<std::size_t>(line.data() - all.data()), line.size()});
    rest.remove_prefix(ended ? *length + 1 : rest.size());
  }
  ReadableLines read;
  if (whole && rest.empty()) {
    read.lines = LogbookLines(std::move(text), std::move(spans));
    read.whole = true;
    return read;
  }
  for (const auto& span : spans) read.lines.push_back(span.seq, all.substr(span.offset, span.length));
  if (!rest.empty()) {
    read.cut =
        static_cast<std::size_t>(std::count(rest.begin(), rest.end(), '\n')) + (rest.ends_with('\n') ? 0 : 1);
    read.first_cut = spans.size() + 1;
    read.damaged = std::move(text);
  }
  return read;
}

// Keeps TEXT, a damaged logbook's whole file, beside PATH before the open cuts it: as PATH.corrupt, or
// PATH.corrupt.2 and on while copies of earlier damage lie there. A text that a copy holds already (an open
// whose cut could not be written meets the same damage again) is not copied again. The copy's path.
Result<std::string> keep_damaged_copy(const std::string& path, std::string_view text) {
  for (int n = 1;; ++n) {
    const std::string copy = path + std::string(kCorruptSuffix) + (n == 1 ? "" : "." + std::to_string(n));
    const auto info = platform::file_info(copy);
    if (!info) {
      if (Status written = write_service_file_atomic(copy, text); !written) return written.error();
      return copy;
    }
    if (info->kind == platform::FileKind::File && info->size == text.size() &&
        platform::read_file(copy).value_or("") == text) {
      return copy;
    }
  }
}

// Brings the file back to the list after a write that failed part-way: cut to the length it had,
// or, when that fails too, rewrite it before the next line.
void restore_after_failed_write(Logbook& logbook, std::optional<std::uint64_t> good_length) {
  if (good_length && logbook.file.truncate(*good_length)) return;
  logbook.needs_rewrite = true;
}

}  // namespace

std::optional<std::uint64_t> logbook_line_seq(std::string_view line) {
  const auto first = line.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || line[first] != '{') return std::nullopt;
  auto read = json::from_text<LineSeq>(line);
  if (!read) return std::nullopt;
  return read->seq;
}

Status rewrite_logbook(Logbook& logbook) {
  // Windows renames nothing over a file held without sharing, so the handle goes first.
  logbook.file.close();
  const std::string tmp = rewrite_path(logbook.path);
  if (Status written = write_past_link(
          tmp, [&] { return platform::write_file_replacing(logbook.path, logbook.lines.file_text(), tmp); });
      !written) {
    return written;
  }
  auto reopened = hold_service_file(logbook.path);
  if (!reopened) return reopened.error();
  logbook.file = *std::move(reopened);
  logbook.needs_rewrite = false;
  return {};
}

Status build_logbook_line(AccountsState& accounts, Logbook& logbook, const records::LogbookEntry& entry) {
  records::LogbookLineHead head;
  if (!logbook.lines.empty()) {
    const LogbookLine last = logbook.lines.back();
    head.prev = text::hex_encode(crypto::sha256(last.text));
    head.seq = last.seq + 1;
  }
  head.at = std::chrono::time_point_cast<std::chrono::nanoseconds>(accounts.clock.wall_now());
  head.boot = read_boot_id(accounts.registry);
  head.mono = tick_count_ms(accounts.clock);
  std::string text = records::write_logbook_line(head, entry);

  if (logbook.needs_rewrite) {
    if (Status rewritten = rewrite_logbook(logbook); !rewritten) return rewritten;
  }
  if (!logbook.file.is_open()) {
    auto reopened = hold_service_file(logbook.path);
    if (!reopened) return reopened.error();
    logbook.file = *std::move(reopened);
  }
  const auto good_length = logbook.file.size();
  text += '\n';
  if (Status written = logbook.file.append_durably(text); !written) {
    restore_after_failed_write(logbook, good_length.ok() ? std::optional(*good_length) : std::nullopt);
    return written;
  }
  text.pop_back();
  logbook.lines.push_back(head.seq, text);
  return {};
}

void open_logbook(AccountsState& accounts, std::string_view account) {
  // An earlier open of the account lets go of the file first; it would refuse the second holder.
  if (auto earlier = accounts.logbooks.find(account); earlier != accounts.logbooks.end()) {
    accounts.logbooks.erase(earlier);
  }
  // Nothing is opened below a folder that is not the service's (each such folder was logged).
  Status folders = ensure_state_dir();
  if (folders) folders = ensure_service_folder(kLogbookDir, platform::FolderAccess::OwnerOnly);
  if (!folders) {
    log_failure("Öffnen fehlgeschlagen", account, folders.message());
    return;
  }

  Logbook logbook;
  logbook.path = logbook_path(account);
  // A link in the file's place is kept aside below, so the open makes the file.
  const auto found = platform::file_info(logbook.path);
  logbook.created = !found || found->kind == platform::FileKind::Link;
  auto file = hold_service_file(logbook.path);
  if (!file) {
    log_failure("Öffnen fehlgeschlagen", account, file.message());
    return;
  }
  logbook.file = *std::move(file);
  auto text = logbook.file.read_all();
  if (!text) {
    log_failure("Öffnen fehlgeschlagen", account, text.message());
    return;
  }
  ReadableLines read = readable_lines(*std::move(text));
  logbook.lines = std::move(read.lines);
  // Lines that no longer read are cut with every later one, so the whole file is kept beside it first.
  std::string copy;
  if (read.cut > 0) {
    auto kept = keep_damaged_copy(logbook.path, read.damaged.view());
    if (!kept) {
      log_failure("Öffnen fehlgeschlagen", account,
                  "beschädigte Datei nicht beiseitegelegt: " + kept.message());
      return;
    }
    copy = *std::move(kept);
  }
  if (!read.whole) {
    if (Status rewritten = rewrite_logbook(logbook); !rewritten) {
      log_failure("Öffnen fehlgeschlagen", account, rewritten.message());
      return;
    }
  }
  if (read.cut > 0) {
    log_failure("Beschädigt", account,
                "ab Zeile " + std::to_string(read.first_cut) + " nicht lesbar, " + std::to_string(read.cut) +
                    (read.cut == 1 ? " Zeile" : " Zeilen") + " abgeschnitten; die ganze Datei liegt als " +
                    copy + " bei.");
  }
  const records::StartEntry start{std::string(kCurrentVersion), logbook.created};
  if (Status written = build_logbook_line(accounts, logbook, start); !written) {
    log_failure("Start nicht geschrieben", account, written.message());
  }
  accounts.logbooks.emplace(std::string(account), std::move(logbook));
}

void ensure_logbook_open(AccountsState& accounts, std::string_view account) {
  if (!accounts.logbooks.contains(account)) open_logbook(accounts, account);
}

void append_logbook(AccountsState& accounts, std::string_view account, const records::LogbookEntry& entry) {
  const auto found = accounts.logbooks.find(account);
  if (found == accounts.logbooks.end()) {
    log_error("[logbook] Kein Logbuch für Konto " + std::string(account) + ", Eintrag verworfen.");
    return;
  }
  if (Status written = build_logbook_line(accounts, found->second, entry); !written) {
    log_failure("Schreiben fehlgeschlagen", account, written.message());
  }
}

void append_facts_to_logbook(AccountsState& accounts, const records::LogbookEntry& entry) {
  std::vector<std::string> open;
  open.reserve(accounts.logbooks.size());
  for (const auto& [account, logbook] : accounts.logbooks) open.push_back(account);
  for (const std::string& account : open) append_logbook(accounts, account, entry);
}

std::optional<std::string> console_account(AccountsState& accounts,
                                           const std::optional<std::string>& console_sid) {
  records::Users& users = accounts.users;
  if (console_sid && users.console != console_sid) {
    users.console = console_sid;
    save_windows_users(users);
  }
  if (!users.console) return std::nullopt;
  const auto bound = users.accounts.find(*users.console);
  if (bound == users.accounts.end()) return std::nullopt;
  return bound->second;
}

void prune_logbook(AccountsState& accounts, std::string_view account, std::uint64_t acknowledged) {
  const auto found = accounts.logbooks.find(account);
  if (found == accounts.logbooks.end()) return;
  Logbook& logbook = found->second;
  if (acknowledged <= logbook.acknowledged) return;
  logbook.acknowledged = acknowledged;
  // The last acknowledged line stays as the chain's anchor.
  std::size_t anchor = logbook.lines.size();
  while (anchor > 0 && logbook.lines[anchor - 1].seq > acknowledged) --anchor;
  if (anchor <= 1) return;
  logbook.lines.drop_front(anchor - 1);
  if (Status rewritten = rewrite_logbook(logbook); !rewritten) {
    log_failure("Bereinigen fehlgeschlagen", account, rewritten.message());
  }
}

}  // namespace vantoro::service
