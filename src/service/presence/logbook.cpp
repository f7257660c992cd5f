#include "service/presence/logbook.h"

#include <algorithm>
#include <chrono>

#include "service/lessons/accounts.h"
#include "service/presence/clock.h"
#include "service/runtime/service_log.h"
#include "service/runtime/settings.h"
#include "service/runtime/state_dir.h"
#include "shared/crypto/sha256.h"
#include "shared/json/json.h"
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
};

// The lines of TEXT up to the first that is not valid UTF-8 or has no readable "seq". A whole
// text becomes the list's buffer as it is.
ReadableLines readable_lines(std::string text) {
  std::vector<LogbookLines::Span> spans;
  spans.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
  std::string_view rest = text;
  bool whole = true;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (end == std::string_view::npos || line.ends_with('\r')) whole = false;
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (!text::is_valid_utf8(line)) break;
    const auto seq = logbook_line_seq(line);
    if (!seq) break;
    spans.push_back({*seq, static_cast<std::size_t>(line.data() - text.data()), line.size()});
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  if (whole && rest.empty()) return {LogbookLines(std::move(text), std::move(spans)), true};
  ReadableLines read;
  for (const auto& span : spans)
    read.lines.push_back(span.seq, std::string_view(text).substr(span.offset, span.length));
  return read;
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
  if (Status written =
          platform::write_file_replacing(logbook.path, logbook.lines.file_text(), rewrite_path(logbook.path));
      !written) {
    return written;
  }
  auto reopened = platform::HeldFile::open(logbook.path);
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
    auto reopened = platform::HeldFile::open(logbook.path);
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
  ensure_state_dir();
  (void)platform::create_directories(kLogbookDir);
  // An earlier open of the account lets go of the file first; it would refuse the second holder.
  if (auto earlier = accounts.logbooks.find(account); earlier != accounts.logbooks.end()) {
    accounts.logbooks.erase(earlier);
  }

  Logbook logbook;
  logbook.path = logbook_path(account);
  logbook.created = !platform::path_exists(logbook.path);
  auto file = platform::HeldFile::open(logbook.path);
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
  if (!read.whole) {
    if (Status rewritten = rewrite_logbook(logbook); !rewritten) {
      log_failure("Öffnen fehlgeschlagen", account, rewritten.message());
      return;
    }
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
