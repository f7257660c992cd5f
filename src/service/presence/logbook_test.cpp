/*
 * Tests the per-account logbook as files under a temporary root, with a fake clock and an
 * in-memory registry whose boot id is 7, so every written line carries the same stamp. Opens
 * create the file or chain a start line to the last readable line by the SHA-256 hex of that line.
 * A damaged file is first copied beside the logbook, then cut at its first unreadable line.
 * Entries route by account, pruning keeps the last acknowledged line as anchor, and a failed write
 * leaves file and list alike. After each step the in-memory list is compared with the file text.
 */
#include "service/presence/logbook.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "service/lessons/accounts.h"
#include "shared/crypto/sha256.h"
#include "shared/json/json.h"
#include "shared/text/hex.h"
#include "testing/fake_clock.h"
#include "testing/file_text.h"
#include "testing/log_capture.h"
#include "testing/logbook_chain.h"
#include "testing/temp_root.h"

namespace vantoro::service {
namespace {

using vantoro::testing::lines_of;
using vantoro::testing::logged;
using vantoro::testing::read_or_empty;

constexpr std::string_view kAccount = "0b7c5c2e-0d0f-4c59-9a8e-3f1f0e6c2a11";
constexpr std::string_view kOther = "9f0e1d2c-3b4a-4958-8776-655443322110";
constexpr std::string_view kPath =
    R"(C:\ProgramData\Vantoro\state\logbook\0b7c5c2e-0d0f-4c59-9a8e-3f1f0e6c2a11.jsonl)";
constexpr std::string_view kPrefetch =
    R"(HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Session Manager\Memory Management\PrefetchParameters)";
// What the fake clock and registry give every line written here.
constexpr std::string_view kStamp = R"("at":"2026-09-01T00:00:00.000Z","boot":"7","mono":3600000)";

constexpr std::string_view kCopy =
    R"(C:\ProgramData\Vantoro\state\logbook\0b7c5c2e-0d0f-4c59-9a8e-3f1f0e6c2a11.jsonl.corrupt)";

// The ERROR line of an open that cut COUNT lines from line FIRST on and kept the file as COPY.
std::string cut_line(std::size_t first, std::size_t count, std::string_view copy) {
  return "[SERVICE][ERROR] [logbook] Beschädigt (" + std::string(kAccount) + "): ab Zeile " +
         std::to_string(first) + " nicht lesbar, " + std::to_string(count) +
         (count == 1 ? " Zeile" : " Zeilen") + " abgeschnitten; die ganze Datei liegt als " +
         std::string(copy) + " bei.\n";
}

std::string sha_hex(std::string_view text) { return text::hex_encode(crypto::sha256(text)); }

records::Fact fact(std::string id) {
  records::Fact out;
  out.id = std::move(id);
  out.kind = records::FactKind::DeviceIdle;
  out.reason = "locked";
  out.from = "2026-09-01T00:00:00.000Z";
  return out;
}

// Lines FIRST to LAST of a sound logbook, each with its "\n".
std::vector<std::string> chained_lines(std::uint64_t first, std::uint64_t last) {
  std::vector<std::string> lines;
  std::string prev = first == 1 ? "" : std::string(64, '0');
  for (std::uint64_t seq = first; seq <= last; ++seq) {
    // Boot "7" matches the BootId the fixture writes; each line after the first chains to the hash
    // of the line written before it.
    records::LogbookLineHead head{seq, prev, {}, "7", 1000 + seq};
    lines.push_back(records::write_logbook_line(head, fact("fact-" + std::to_string(seq))));
    prev = sha_hex(lines.back());
  }
  return lines;
}

// ENDING lets a case build a file with "\r\n" endings from the same lines.
std::string joined(const std::vector<std::string>& lines, std::string_view ending = "\n") {
  std::string out;
  for (const auto& line : lines) out += line + std::string(ending);
  return out;
}

class LogbookTest : public ::testing::Test {
 protected:
  LogbookTest() {
    // The registry's BootId is the boot every line carries, and the logbook directory must exist
    // before an open can write its file.
    EXPECT_TRUE(registry->set_value(kPrefetch, "BootId", platform::RegValue::dword(7)));
    EXPECT_TRUE(platform::create_directories(kLogbookDir));
  }

  void write_fixture(std::string_view text) { ASSERT_TRUE(platform::write_file(kPath, text)); }

  // What the list says the file holds.
  std::string listed() const { return joined(list_texts()); }
  // Reads the account's in-memory list, not the file, so comparing the two checks that they stay
  // alike.
  std::vector<std::string> list_texts() const {
    std::vector<std::string> out;
    for (const auto line : accounts.logbooks.at(std::string(kAccount)).lines) out.emplace_back(line.text);
    return out;
  }

  vantoro::testing::TempRoot root;
  vantoro::testing::FakeClock clock;
  std::unique_ptr<platform::Registry> registry = platform::memory_registry();
  // Declared after clock and registry because members start in declaration order and this one
  // takes both by reference.
  AccountsState accounts{clock, *registry};
};

TEST_F(LogbookTest, AFirstOpenCreatesTheFileWithAnInstalledStart) {
  // A first open logs nothing and writes one start line with seq 1, an empty prev and installed
  // set.
  EXPECT_EQ(logged([&] { open_logbook(accounts, kAccount); }), "");
  EXPECT_EQ(read_or_empty(kPath), R"({"v":1,"seq":1,"prev":"",)" + std::string(kStamp) +
                                      R"(,"start":{"version":"0.2.0","installed":true}})"
                                      "\n");
  EXPECT_TRUE(accounts.logbooks.at(std::string(kAccount)).created);
  EXPECT_EQ(listed(), read_or_empty(kPath));
}

TEST_F(LogbookTest, AReopenChainsAStartWithoutInstalled) {
  open_logbook(accounts, kAccount);
  append_logbook(accounts, kAccount, fact("f1"));
  // Without clearing, the second state's open would be refused, since the first still holds the
  // file, as ASecondHolderIsRefused shows.
  accounts.logbooks.clear();  // the service ends

  AccountsState restarted(clock, *registry);
  open_logbook(restarted, kAccount);
  const auto lines = lines_of(read_or_empty(kPath));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], R"({"v":1,"seq":3,"prev":")" + sha_hex(lines[1]) + R"(",)" + std::string(kStamp) +
                          R"(,"start":{"version":"0.2.0"}})");
  EXPECT_FALSE(restarted.logbooks.at(std::string(kAccount)).created);
  EXPECT_EQ(vantoro::testing::logbook_chain_break(read_or_empty(kPath)), std::nullopt);
}

TEST_F(LogbookTest, ADamagedFileKeepsEveryLineBeforeTheFirstUnreadableOne) {
  const auto sound = chained_lines(1, 5);
  std::vector<std::string> bad_third = sound;
  bad_third[2] = "not json";
  std::vector<std::string> negative = sound;
  negative[2] = R"({"v":1,"seq":-3,"prev":""})";
  std::vector<std::string> fraction = sound;
  fraction[2] = R"({"v":1,"seq":3.5,"prev":""})";
  std::vector<std::string> no_seq = sound;
  no_seq[2] = R"({"v":1,"prev":""})";
  std::vector<std::string> array = sound;
  array[2] = "[3]";
  std::vector<std::string> torn_utf8 = sound;
  torn_utf8[2] = R"({"v":1,"seq":3,"prev":"","fact":{"reason":"gr)" + std::string("\xC3") + R"("}})";
  // The seq reader skips the other members without looking at their bytes; the line still ends the list.
  std::vector<std::string> not_utf8_key = sound;
  not_utf8_key[2] = R"({"v":1,"seq":3,"prev":"","start":{"versio)" + std::string(8, '\xFF') +
                    R"(n":"0.2.0","installed":true}})";
  // Only the seq is read: a line whose other members hold what no writer writes stays in the chain as it is.
  std::vector<std::string> huge_number = sound;
  // The 12e456 is out of range for a double and the fact looks like no written one, yet the line
  // stays: the case keeps 5 lines and cuts 0.
  huge_number[2] = R"({"v":1,"seq":3,"prev":"","mono":12e456,"fact":{"id":"0:30:00.000Z","to":null}})";

  // kept is the count of leading lines left and cut the count removed; a torn tail keeps 4 and
  // cuts the fifth, a garbage first line keeps 0 and cuts all 6, while CRLF endings or a missing
  // last newline cut nothing and write no copy.
  const struct {
    std::string name;
    std::string text;
    std::size_t kept;
    std::size_t cut;                                  // lines cut from kept + 1 on
    const std::vector<std::string>* lines = nullptr;  // the file's lines when not the sound ones
  } cases[] = {
      {"third of five not JSON", joined(bad_third), 2, 3},
      {"negative seq", joined(negative), 2, 3},
      {"fractional seq", joined(fraction), 2, 3},
      {"no seq", joined(no_seq), 2, 3},
      {"an array", joined(array), 2, 3},
      {"torn UTF-8 in line 3", joined(torn_utf8), 2, 3},
      {"bytes never UTF-8 in a skipped member's key", joined(not_utf8_key), 2, 3},
      {"a number out of range in a member besides seq", joined(huge_number), 5, 0, &huge_number},
      {"torn UTF-8 tail", joined(sound).substr(0, joined(sound).size() - 1) + "\xE2\x82", 4, 1},
      {"half-written last line", joined(sound) + R"({"v":1,"se)", 5, 1},
      {"CRLF endings", joined(sound, "\r\n"), 5, 0},
      {"no final newline", joined(sound).substr(0, joined(sound).size() - 1), 5, 0},
      {"unreadable first line", "garbage\n" + joined(sound), 0, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing makes each open a first open of this state, and removing the copy keeps a copy from
    // an earlier case from passing as this one's.
    accounts.logbooks.clear();
    (void)platform::remove_file(kCopy);
    write_fixture(c.text);
    const std::string log = logged([&] { open_logbook(accounts, kAccount); });
    // What is cut is kept first, the whole file as it was; mending line ends loses nothing and keeps nothing.
    if (c.cut == 0) {
      EXPECT_EQ(log, "");
      EXPECT_FALSE(platform::path_exists(kCopy));
    } else {
      // A cut logs one error naming line kept + 1, and the copy holds the damaged file byte for
      // byte.
      EXPECT_EQ(log, cut_line(c.kept + 1, c.cut, kCopy));
      EXPECT_EQ(read_or_empty(kCopy), c.text);
    }
    const auto lines = lines_of(read_or_empty(kPath));
    // The kept lines plus the one start line this open appended.
    ASSERT_EQ(lines.size(), c.kept + 1);
    const auto& written = c.lines ? *c.lines : sound;
    for (std::size_t i = 0; i < c.kept; ++i) EXPECT_EQ(lines[i], written[i]);
    // The new start line continues the numbering at kept + 1 and chains to the last kept line, or
    // to nothing when the first line was unreadable.
    const std::string prev = c.kept == 0 ? "" : sha_hex(written[c.kept - 1]);
    EXPECT_EQ(lines.back(), R"({"v":1,"seq":)" + std::to_string(c.kept + 1) + R"(,"prev":")" + prev +
                                R"(",)" + std::string(kStamp) + R"(,"start":{"version":"0.2.0"}})");
    EXPECT_EQ(listed(), read_or_empty(kPath));
    // A rewrite leaves no temporary file beside the logbook.
    EXPECT_FALSE(
        platform::path_exists(R"(C:\ProgramData\Vantoro\state\logbook\)" + std::string(kAccount) + ".tmp"));
  }
}

// A damage is kept once: an open whose cut cannot be written meets the same damage again and copies nothing
// more; a later, other damage gets a copy of its own beside the first.
TEST_F(LogbookTest, EachDamageIsKeptOnceBesideTheLogbook) {
  const std::string damaged = joined(chained_lines(1, 3)) + "garbage\n";
  write_fixture(damaged);
  const std::string tmp = R"(C:\ProgramData\Vantoro\state\logbook\)" + std::string(kAccount) + ".tmp";
  const std::string copy_tmp = std::string(kCopy) + ".tmp";

  // No copy, no cut: the file stays as it is and the account has no logbook for now.
  ASSERT_TRUE(platform::create_directories(copy_tmp));
  // A directory where the copy's temporary file would go makes keeping the damage fail, so nothing
  // is cut, the file stays and the account gets no logbook.
  EXPECT_THAT(logged([&] { open_logbook(accounts, kAccount); }),
              ::testing::StartsWith("[SERVICE][ERROR] [logbook] Öffnen fehlgeschlagen (" +
                                    std::string(kAccount) + "): beschädigte Datei nicht beiseitegelegt: "));
  EXPECT_FALSE(accounts.logbooks.contains(kAccount));
  EXPECT_EQ(read_or_empty(kPath), damaged);
  ASSERT_TRUE(platform::remove_tree(copy_tmp));

  // Kept, but the cut fails twice: one copy.
  ASSERT_TRUE(platform::create_directories(tmp));
  // A directory at the logbook's temporary path makes the rewrite fail; both opens leave the file
  // damaged, and the second adds no further copy.
  for (int open = 0; open < 2; ++open) {
    EXPECT_THAT(logged([&] { open_logbook(accounts, kAccount); }),
                ::testing::StartsWith("[SERVICE][ERROR] [logbook] Öffnen fehlgeschlagen (" +
                                      std::string(kAccount) + "): "));
    EXPECT_EQ(read_or_empty(kPath), damaged);
  }
  ASSERT_TRUE(platform::remove_tree(tmp));
  // With the path free, the cut succeeds and names the copy written by the first failed open.
  EXPECT_EQ(logged([&] { open_logbook(accounts, kAccount); }), cut_line(4, 1, kCopy));
  EXPECT_EQ(read_or_empty(kCopy), damaged);
  EXPECT_FALSE(platform::path_exists(std::string(kCopy) + ".2"));

  // Sound again: nothing to keep. Then another damage: a second copy, the first as it was.
  accounts.logbooks.clear();
  EXPECT_EQ(logged([&] { open_logbook(accounts, kAccount); }), "");
  ASSERT_TRUE(platform::append_file(kPath, "{\"seq\":\n"));
  const std::string damaged_again = read_or_empty(kPath);
  accounts.logbooks.clear();
  EXPECT_EQ(logged([&] { open_logbook(accounts, kAccount); }), cut_line(6, 1, std::string(kCopy) + ".2"));
  EXPECT_EQ(read_or_empty(std::string(kCopy) + ".2"), damaged_again);
  EXPECT_EQ(read_or_empty(kCopy), damaged);
}

// A second state opening the same account is refused by the platform's sharing error and gets no
// logbook.
TEST_F(LogbookTest, ASecondHolderIsRefused) {
  open_logbook(accounts, kAccount);
  AccountsState other_process(clock, *registry);
  EXPECT_EQ(logged([&] { open_logbook(other_process, kAccount); }),
            "[SERVICE][ERROR] [logbook] Öffnen fehlgeschlagen (" + std::string(kAccount) +
                "): The process cannot access the file because it is being used by another process. (os "
                "error 32)\n");
  EXPECT_FALSE(other_process.logbooks.contains(kAccount));

  // The service's own second open of the account lets go of its first.
  append_logbook(accounts, kAccount, fact("f1"));
  // The same state opening again releases its first handle and adds a start line: start, f1, start
  // make 3.
  open_logbook(accounts, kAccount);
  EXPECT_EQ(lines_of(read_or_empty(kPath)).size(), 3u);
  // With the logbook open, ensure adds no line, so the count stays 3.
  ensure_logbook_open(accounts, kAccount);
  EXPECT_EQ(lines_of(read_or_empty(kPath)).size(), 3u);
}

// A clock change goes to every open logbook: the first account has start, mine and clock, the
// other start and clock.
TEST_F(LogbookTest, EntriesGoToTheirAccountOrToEveryOpenLogbook) {
  open_logbook(accounts, kAccount);
  open_logbook(accounts, kOther);
  append_logbook(accounts, kAccount, fact("mine"));
  append_facts_to_logbook(accounts,
                          records::ClockChange{"2026-09-01T00:00:00.000Z", "2026-09-01T00:03:00.000Z"});
  EXPECT_EQ(accounts.logbooks.at(std::string(kAccount)).lines.size(), 3u);
  EXPECT_EQ(accounts.logbooks.at(std::string(kOther)).lines.size(), 2u);
  EXPECT_NE(accounts.logbooks.at(std::string(kOther)).lines.back().text.find(R"("clock":{"old")"),
            std::string::npos);

  const std::string nobody = "11111111-2222-3333-4444-555555555555";
  // An entry for an account without an open logbook is logged and dropped, and no file is made for
  // it.
  EXPECT_EQ(logged([&] { append_logbook(accounts, nobody, fact("lost")); }),
            "[SERVICE][ERROR] [logbook] Kein Logbuch für Konto " + nobody + ", Eintrag verworfen.\n");
  EXPECT_FALSE(platform::path_exists(std::string(kLogbookDir) + "\\" + nobody + ".jsonl"));
}

TEST_F(LogbookTest, PruningKeepsTheLastAcknowledgedLineAsAnchor) {
  write_fixture(joined(chained_lines(5, 9)));
  open_logbook(accounts, kAccount);  // adds start line 10
  const auto before = list_texts();

  // An acknowledgement older than every line drops nothing.
  prune_logbook(accounts, kAccount, 3);  // older than every line
  EXPECT_EQ(list_texts(), before);

  // Acknowledging 7 drops 5 and 6 and keeps 7 as the anchor, so before[2..] is 7 to 10.
  prune_logbook(accounts, kAccount, 7);
  const std::vector<std::string> kept(before.begin() + 2, before.end());
  EXPECT_EQ(list_texts(), kept);
  EXPECT_EQ(read_or_empty(kPath), joined(kept));

  // Repeating an acknowledgement or giving a lower one changes neither list nor file.
  prune_logbook(accounts, kAccount, 7);  // the same acknowledgement again
  prune_logbook(accounts, kAccount, 6);
  EXPECT_EQ(read_or_empty(kPath), joined(kept));

  append_logbook(accounts, kAccount, fact("after"));
  // The next entry takes 11 and the chain stays sound from anchor 7 on.
  EXPECT_EQ(accounts.logbooks.at(std::string(kAccount)).lines.back().seq, 11u);
  EXPECT_EQ(vantoro::testing::logbook_chain_break(read_or_empty(kPath)), std::nullopt);

  const std::string last = list_texts().back();
  // An acknowledgement beyond every line still leaves the last line as anchor.
  prune_logbook(accounts, kAccount, 50);  // beyond every line: the last one stays
  EXPECT_EQ(list_texts(), std::vector<std::string>{last});
  EXPECT_EQ(read_or_empty(kPath), last + "\n");
  // Pruning an account without a logbook does nothing.
  prune_logbook(accounts, kOther, 100);  // no logbook: nothing
}

// The file system refuses to let the file grow beyond LIMIT bytes while it lives.
class FileSizeLimit {
 public:
  // Ignoring SIGXFSZ turns a write past RLIMIT_FSIZE into a failed call instead of a signal ending
  // the process; the old limit and handler are kept for the destructor.
  explicit FileSizeLimit(rlim_t limit) {
    previous_signal_ = ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit lowered = previous_;
    lowered.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &lowered);
  }
  // Restores the limit first, then the handler, so no write between can raise the signal
  // unhandled.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    ::signal(SIGXFSZ, previous_signal_);
  }

 private:
  rlimit previous_{};
  sighandler_t previous_signal_{};
};

TEST_F(LogbookTest, AFailedWriteLeavesTheFileAsTheListSaysAndTheNextLineReusesItsPlace) {
  open_logbook(accounts, kAccount);
  append_logbook(accounts, kAccount, fact("f1"));
  const std::string good = read_or_empty(kPath);
  {
    // Room for half a line: the write stops part-way.
    FileSizeLimit limit(good.size() + 100);
    // Room for 100 more bytes lets f2 start writing and stop part-way, and the append logs a write
    // error.
    const std::string log = logged([&] { append_logbook(accounts, kAccount, fact("f2")); });
    EXPECT_EQ(
        log.rfind("[SERVICE][ERROR] [logbook] Schreiben fehlgeschlagen (" + std::string(kAccount) + "): ", 0),
        0u)
        << log;
  }
  // The partial bytes are gone: file and list both hold only the lines before f2.
  EXPECT_EQ(read_or_empty(kPath), good);
  EXPECT_EQ(listed(), good);

  append_logbook(accounts, kAccount, fact("f3"));
  const auto lines = lines_of(read_or_empty(kPath));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(*logbook_line_seq(lines[2]), 3u);
  EXPECT_NE(lines[2].find(R"("id":"f3")"), std::string::npos);
  EXPECT_EQ(listed(), read_or_empty(kPath));
  EXPECT_EQ(vantoro::testing::logbook_chain_break(read_or_empty(kPath)), std::nullopt);
}

TEST_F(LogbookTest, FactsOfTheCurrentUserGoToTheAccountOfTheLastConsoleUser) {
  // Binds the console user's SID to the account.
  accounts.users.accounts = {{"S-1-5-21-0-0-0-1000", std::string(kAccount)}};
  // Before any console user has been seen, a missing SID resolves to no account.
  EXPECT_EQ(console_account(accounts, std::nullopt), std::nullopt);  // nobody seen yet

  EXPECT_EQ(console_account(accounts, "S-1-5-21-0-0-0-1000"), std::string(kAccount));
  // A SID given is kept as the last console user and read back from the store.
  EXPECT_EQ(read_windows_users().console, "S-1-5-21-0-0-0-1000");
  // With nobody at the console, the last console user's account is used.
  EXPECT_EQ(console_account(accounts, std::nullopt), std::string(kAccount));  // gone from the console

  // An unbound SID resolves to no account but still replaces the last console user.
  EXPECT_EQ(console_account(accounts, "S-1-5-21-0-0-0-1001"), std::nullopt);  // not bound
  EXPECT_EQ(read_windows_users().console, "S-1-5-21-0-0-0-1001");
}

TEST(LogbookChain, FindsTheFirstBrokenLink) {
  const auto lines = chained_lines(1, 4);
  EXPECT_EQ(vantoro::testing::logbook_chain_break(joined(lines)), std::nullopt);
  auto changed = lines;
  changed[1].insert(changed[1].size() - 2, " ");
  EXPECT_EQ(vantoro::testing::logbook_chain_break(joined(changed)), 3u);
  // A chain may start after seq 1 when its first prev is the zero digest.
  EXPECT_EQ(vantoro::testing::logbook_chain_break(joined(chained_lines(7, 9))), std::nullopt);
}

}  // namespace
}  // namespace vantoro::service
