/*
 * Tests the platform file layer, which maps Windows paths onto a host tree under a temporary root,
 * with each drive letter as a folder below it and Z: as the host's own root. Each test gets a
 * fresh TempRoot from the FilesTest fixture. It sets up host files directly with std::filesystem
 * or POSIX calls, then works through Windows paths and checks the results on both sides. The cases
 * cover path mapping and letter-case lookup, plain and atomic writes, held and shared log files
 * with their locks, folders held open, folder claims, and refusing links, pipes and extra hard
 * links. Failures are checked by the system message the layer returns.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "platform/paths.h"
#include "testing/temp_root.h"

namespace vantoro::platform {
namespace {

namespace fs = std::filesystem;

// Each test gets its own TempRoot, and the expected host paths below are built from root.path(),
// so mapped paths are expected to land under this root.
class FilesTest : public ::testing::Test {
 protected:
  testing::TempRoot root;
};

// Drive letters map to folders named by the upper-cased letter under the root, so c: becomes /C,
// while Z: maps straight onto the host root; windows_path_of goes the other way.
TEST_F(FilesTest, DrivesLiveUnderTheRootAndZIsTheMachine) {
  EXPECT_EQ(*host_path(R"(C:\ProgramData\Vantoro\state)"), root.path() + "/C/ProgramData/Vantoro/state");
  EXPECT_EQ(*host_path(R"(c:\vantoro-emergency-stop)"), root.path() + "/C/vantoro-emergency-stop");
  EXPECT_EQ(*host_path(R"(Z:\usr\bin)"), "/usr/bin");
  // A bare drive with no backslash still maps to that drive's root.
  EXPECT_EQ(*host_path("Z:"), "/");
  // A path with no drive letter has no host place and is an error, not a path relative to the
  // current folder.
  EXPECT_FALSE(host_path("relative"));
  // Tools are named by their Windows path under System32 on drive C, not by a host path.
  EXPECT_EQ(system_tool_path("sc.exe"), R"(C:\Windows\System32\sc.exe)");
  EXPECT_EQ(windows_path_of(root.path() + "/C/Program Files/Vantoro/vantoro.exe"),
            R"(C:\Program Files\Vantoro\vantoro.exe)");
  // A drive folder itself maps back to the drive's root with a trailing backslash.
  EXPECT_EQ(windows_path_of(root.path() + "/D"), R"(D:\)");
  EXPECT_EQ(windows_path_of("/usr/bin/env"), R"(Z:\usr\bin\env)");
  // A folder under the root whose name is not a single letter, such as Cx, is not taken for a
  // drive and falls back to a Z: path. substr(2) drops the "Z:" from the root's own Windows form,
  // so the expected value is that Z: path with \Cx\y appended.
  EXPECT_EQ(windows_path_of(root.path() + "/Cx/y"),
            "Z:" + windows_path_of(root.path()).substr(2) + R"(\Cx\y)");
}

// Existing components are matched without regard to letter case and keep their names on disk; only
// the missing last component, new.json, is taken as written.
TEST_F(FilesTest, FindsExistingNamesInAnyLetterCase) {
  fs::create_directories(root.drive_c() + "/ProgramData/Vantoro");
  EXPECT_EQ(*host_path(R"(C:\PROGRAMDATA\vantoro\new.json)"),
            root.drive_c() + "/ProgramData/Vantoro/new.json");
  // Writes use the same lookup, so the file lands in the existing folder and no second folder of
  // other case is made.
  ASSERT_TRUE(write_file(R"(c:\programdata\VANTORO\a.txt)", "x"));
  EXPECT_TRUE(fs::exists(root.drive_c() + "/ProgramData/Vantoro/a.txt"));
}

TEST_F(FilesTest, WritesReadsAppendsAndReplaces) {
  const std::string dir = R"(C:\ProgramData\Vantoro\state)";
  ASSERT_TRUE(create_directories(dir));
  ASSERT_TRUE(create_directories(dir));  // an existing folder is fine
  const std::string file = dir + R"(\session.json)";
  // write_file_atomic writes beside the target and moves the result into place; no
  // session.json.tmp is left after it succeeds.
  ASSERT_TRUE(write_file_atomic(file, "{\"a\":1}"));
  EXPECT_FALSE(path_exists(file + ".tmp"));
  ASSERT_TRUE(write_file_atomic(file, "{\"a\":2}"));
  EXPECT_EQ(*read_file(file), "{\"a\":2}");
  // write_file truncates, so the shorter text replaces the longer one instead of overwriting only
  // its start.
  ASSERT_TRUE(write_file(file, "short"));
  EXPECT_EQ(*read_file(file), "short");
  // append_file creates the file when it is missing and adds to its end on each later call.
  ASSERT_TRUE(append_file(dir + R"(\log.txt)", "a\n"));
  ASSERT_TRUE(append_file(dir + R"(\log.txt)", "b\n"));
  EXPECT_EQ(*read_file(dir + R"(\log.txt)"), "a\nb\n");
  auto info = file_info(file);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->kind, FileKind::File);
  // The size is 5 because of the last write_file("short"), not the atomic writes before it.
  EXPECT_EQ(info->size, 5u);
  ASSERT_TRUE(rename_file(file, dir + R"(\moved.json)"));
  EXPECT_FALSE(path_exists(file));
  auto names = list_directory(dir);
  ASSERT_TRUE(names);
  // Two names remain, log.txt and moved.json; session.json is gone after the rename.
  EXPECT_EQ(names->size(), 2u);
}

// HeldFile keeps its file open for itself alone. While it is held, a second open of the same path
// fails with the sharing-violation text (os error 32).
TEST_F(FilesTest, AHeldFileHasOneHolderAndAppendsDurably) {
  const std::string path = R"(C:\book.jsonl)";
  auto held = HeldFile::open(path);
  ASSERT_TRUE(held) << held.message();
  // Opening a path where no file exists creates it empty.
  EXPECT_EQ(held->read_all()->view(), "");

  auto second = HeldFile::open(path);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.message(),
            "The process cannot access the file because it is being used by another process. (os error 32)");

  ASSERT_TRUE(held->append_durably("one\n"));
  ASSERT_TRUE(held->append_durably("two\n"));
  EXPECT_EQ(held->read_all()->view(), "one\ntwo\n");
  // 8 bytes: "one\n" plus "two\n".
  EXPECT_EQ(*held->size(), 8u);
  // Truncating to 4 keeps "one\n" and drops "two\n".
  ASSERT_TRUE(held->truncate(4));
  ASSERT_TRUE(held->append_durably("three\n"));  // appends go to the new end
  EXPECT_EQ(*read_file(path), "one\nthree\n");

  // After close the handle refuses writes, and the file is free for a new open.
  held->close();
  EXPECT_FALSE(held->append_durably("x"));
  auto again = HeldFile::open(path);
  ASSERT_TRUE(again) << again.message();
  EXPECT_EQ(again->read_all()->view(), "one\nthree\n");
}

// Errors carry the system's text, followed by the error number as "(os error N)".
TEST_F(FilesTest, ReportsFailuresWithTheSystemMessage) {
  auto missing = read_file(R"(C:\nothing\here.txt)");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.message(), "No such file or directory (os error 2)");
  // Both removals fail on a missing path; having nothing to remove is not counted as success.
  EXPECT_FALSE(remove_file(R"(C:\nothing)"));
  EXPECT_FALSE(remove_tree(R"(C:\nothing)"));
  ASSERT_TRUE(write_file(R"(C:\file)", ""));
  // No folder can be made below an existing file.
  EXPECT_FALSE(create_directories(R"(C:\file\below)"));
}

// The link inside the tree and the link at drive level both point outside drive C. Removing them
// must delete the links themselves and leave keep.txt.
TEST_F(FilesTest, RemovalNeverFollowsLinks) {
  fs::create_directories(root.path() + "/outside");
  std::ofstream(root.path() + "/outside/keep.txt") << "keep";
  fs::create_directories(root.drive_c() + "/tree/sub");
  std::ofstream(root.drive_c() + "/tree/sub/f.txt") << "x";
  fs::create_directory_symlink(root.path() + "/outside", root.drive_c() + "/tree/link");
  fs::create_symlink(root.path() + "/outside/keep.txt", root.drive_c() + "/filelink");

  // file_info does not follow links; it reports the link itself.
  EXPECT_EQ(file_info(R"(C:\filelink)")->kind, FileKind::Link);
  ASSERT_TRUE(remove_file(R"(C:\filelink)"));
  // remove_tree descends into sub but unlinks tree/link as an entry, instead of emptying the
  // folder it names.
  ASSERT_TRUE(remove_tree(R"(C:\tree)"));
  EXPECT_FALSE(fs::exists(root.drive_c() + "/tree"));
  EXPECT_TRUE(fs::exists(root.path() + "/outside/keep.txt"));
}

// What the service writes it writes as the system: a link at the file's place, to a file or to none,
// makes every write fail without touching what it points to.
TEST_F(FilesTest, NoWriteFollowsALinkAtTheFilesPlace) {
  // canary lies outside drive C, so any write through a link would show in its content.
  std::ofstream(root.path() + "/canary") << "canary";
  fs::create_symlink(root.path() + "/canary", root.drive_c() + "/to-canary");
  // to-nothing is a dangling link; a write that followed it would create made-through-link.
  fs::create_symlink(root.path() + "/made-through-link", root.drive_c() + "/to-nothing");
  for (std::string_view link : {R"(C:\to-canary)", R"(C:\to-nothing)"}) {
    SCOPED_TRACE(link);
    EXPECT_FALSE(write_file(link, "x"));
    EXPECT_FALSE(append_file(link, "x"));
    EXPECT_FALSE(AppendingFile::open(link));
    EXPECT_FALSE(HeldFile::open(link));
    // Here the link is given as the temporary file of a replace. The replace must fail rather than
    // write through the link, so C:\target is never made.
    EXPECT_FALSE(write_file_replacing(R"(C:\target)", "x", link));
    // Each refused write leaves the link itself in place.
    EXPECT_EQ(file_info(link)->kind, FileKind::Link);
  }
  EXPECT_FALSE(path_exists(R"(C:\target)"));
  std::ifstream canary(root.path() + "/canary");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(canary), {}), "canary");
  EXPECT_FALSE(fs::exists(root.path() + "/made-through-link"));
  // Replacing a file moves the new one over a link at its place, never writing where it points.
  ASSERT_TRUE(write_file_atomic(R"(C:\to-canary)", "new"));
  // The link was replaced by a regular file.
  EXPECT_EQ(file_info(R"(C:\to-canary)")->kind, FileKind::File);
  EXPECT_EQ(*read_file(R"(C:\to-canary)"), "new");
}

// file_info reports a link as Link, while file_info_following_links resolves it. A dangling link
// has nothing to resolve, so that call fails on it.
TEST_F(FilesTest, FollowsLinksWhenAskedAndListsInTheOrderOfNtfs) {
  fs::create_directories(root.drive_c() + "/App/bin");
  std::ofstream(root.drive_c() + "/App/app.exe") << "MZ";
  fs::create_directory_symlink(root.drive_c() + "/App/bin", root.drive_c() + "/App/dirlink");
  fs::create_symlink(root.drive_c() + "/App/gone", root.drive_c() + "/App/dangling");
  EXPECT_EQ(file_info(R"(C:\App\dirlink)")->kind, FileKind::Link);
  // Lookup in another letter case works here as well, before the link is followed.
  EXPECT_EQ(file_info_following_links(R"(C:\app\DIRLINK)")->kind, FileKind::Folder);
  EXPECT_EQ(file_info_following_links(R"(C:\App\app.exe)")->kind, FileKind::File);
  EXPECT_FALSE(file_info_following_links(R"(C:\App\dangling)"));
  // path_exists does not follow links, so a dangling link counts as existing.
  EXPECT_TRUE(path_exists(R"(C:\App\dangling)"));

  // Upper-cased, "_" sorts after the letters, and a name of other letter case follows its bytes.
  fs::create_directories(root.drive_c() + "/L");
  for (const char* name : {"b_x", "Ba", "a", "B", "ä", "Z", "_", "b"})
    std::ofstream(root.drive_c() + "/L/" + name);
  // Upper-cased, the names are A, B_X, BA, B, Z, _, B and ä, which sort as A < B = B < BA < B_X <
  // Z < _ < ä. The two Bs tie and fall back to their raw bytes, so "B" (0x42) comes before "b"
  // (0x62). "ä" comes last because its UTF-8 bytes lie above ASCII.
  EXPECT_EQ(*list_directory(R"(C:\L)"),
            (std::vector<std::string>{"a", "B", "b", "Ba", "b_x", "Z", "_", "ä"}));
}

// read_file_start returns at most the given count of bytes: a 4096-byte file is cut to 1024, and a
// 3-byte file comes back whole.
TEST_F(FilesTest, ReadsTheStartOfAFileInOneRead) {
  ASSERT_TRUE(write_file(R"(C:\data.bin)", std::string(4096, 'x')));
  EXPECT_EQ(read_file_start(R"(C:\data.bin)", 1024)->size(), 1024u);
  ASSERT_TRUE(write_file(R"(C:\short.bin)", "abc"));
  EXPECT_EQ(*read_file_start(R"(C:\short.bin)", 1024), "abc");
  EXPECT_FALSE(read_file_start(R"(C:\missing.bin)", 1024));
  ASSERT_TRUE(create_directories(R"(C:\folder)"));
  // A folder is refused rather than read as empty.
  EXPECT_FALSE(read_file_start(R"(C:\folder)", 1024));
  // A pipe without a writer is refused instead of holding the reader up.
  ASSERT_EQ(::mkfifo((root.drive_c() + "/fifo.exe").c_str(), 0600), 0);
  EXPECT_FALSE(read_file_start(R"(C:\fifo.exe)", 1024));
}

// read_regular_file reads only a regular file whose size fits the cap. A 4-byte file with cap 3
// fails instead of being cut, and a cap of 0 still reads an empty file.
TEST_F(FilesTest, ReadsOnlyARegularFileUpToItsCapAndNeverWaits) {
  ASSERT_TRUE(write_file(R"(C:\four.xml)", "abcd"));
  ASSERT_TRUE(write_file(R"(C:\empty.xml)", ""));
  ASSERT_TRUE(create_directories(R"(C:\folder)"));
  ASSERT_EQ(::mkfifo((root.drive_c() + "/fifo.xml").c_str(), 0600), 0);
  // A link is followed, as link.xml shows, but /dev/zero behind it is not a regular file, so it is
  // refused.
  fs::create_symlink("/dev/zero", root.drive_c() + "/zero.xml");
  fs::create_symlink(root.drive_c() + "/four.xml", root.drive_c() + "/link.xml");
  struct Case {
    const char* path;
    std::size_t cap;
    std::optional<std::string> read;
  };
  // Each case gives a path and cap with the expected content, or nullopt where the read must fail.
  const Case cases[] = {
      {R"(C:\four.xml)", 4, "abcd"},       {R"(C:\four.xml)", 3, std::nullopt},
      {R"(C:\empty.xml)", 0, ""},          {R"(C:\link.xml)", 4, "abcd"},
      {R"(C:\fifo.xml)", 4, std::nullopt}, {R"(C:\zero.xml)", 4, std::nullopt},
      {R"(C:\folder)", 4, std::nullopt},   {R"(C:\missing.xml)", 4, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " cap " + std::to_string(c.cap));
    auto read = read_regular_file(c.path, c.cap);
    // A failed read is turned into nullopt, so one check covers both outcomes.
    EXPECT_EQ(read.ok() ? std::optional(*read) : std::nullopt, c.read);
  }
}

// A folder held open is where its steps act, whatever its path leads to afterwards, and names inside it are
// taken as written: an entry that differs only in letter case is not the place.
TEST_F(FilesTest, AFolderHeldOpenActsWhereItWasOpenedUnderNamesAsWritten) {
  const std::string held = root.drive_c() + "/held";
  const std::string moved = root.drive_c() + "/moved";
  ASSERT_TRUE(create_directories(R"(C:\held)"));
  // Folder::open holds the folder itself. Its steps act on that folder even after it is renamed.
  auto folder = Folder::open(R"(C:\held)");
  ASSERT_TRUE(folder.ok()) << folder.message();
  EXPECT_EQ(folder->path(), R"(C:\held)");
  // held is moved away and a fresh empty folder is put at its path; from here on, steps taken
  // through folder should land in moved.
  fs::rename(held, moved);
  fs::create_directory(held);

  // log is made in the folder that was opened, now at moved, not in the new held.
  auto log = folder->open_appending("log");
  ASSERT_TRUE(log.ok()) << log.message();
  ASSERT_TRUE(log->append("eins"));
  EXPECT_EQ(*log->size(), 4u);
  EXPECT_TRUE(folder->rename("log", "log.1"));
  EXPECT_TRUE(fs::is_regular_file(moved + "/log.1"));
  // Nothing reached the new folder at the old path.
  EXPECT_TRUE(fs::is_empty(held));

  // moved/sub is a link back to the new held folder.
  fs::create_directory_symlink(held, moved + "/sub");
  // claim takes "Sub" as written. The lower-case link "sub" does not count as that name, so a new
  // folder Sub is made beside it.
  auto claimed = folder->claim("Sub", FolderAccess::OwnerOnly);
  ASSERT_TRUE(claimed.ok()) << claimed.message();
  EXPECT_EQ(claimed->claim, FolderClaim::Made);
  ASSERT_TRUE(claimed->folder.has_value());
  // path() joins the path the folder was opened by with the name, not the place where it now
  // lives.
  EXPECT_EQ(claimed->folder->path(), R"(C:\held\Sub)");
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(moved + "/Sub")));
  // look_at gives an error for a name it will not look up, an empty optional when no entry has
  // exactly that name, and otherwise what it found, with folder set only for a real folder.
  EXPECT_EQ(folder->look_at("sub")->value().look.kind, FileKind::Link);
  EXPECT_FALSE(folder->look_at("SUB")->has_value());
  EXPECT_FALSE(folder->look_at("sub")->value().folder.has_value());
  EXPECT_TRUE(folder->look_at("Sub")->value().folder.has_value());
  // ".." is refused as an error instead of leading out of the held folder.
  EXPECT_FALSE(folder->look_at("..").ok());

  ASSERT_TRUE(claimed->folder->open_appending("inside").ok());
  // remove_tree removes Sub together with the file made inside it, even while claimed->folder
  // still refers to it.
  EXPECT_TRUE(folder->remove_tree("Sub"));
  EXPECT_FALSE(fs::exists(moved + "/Sub"));
  EXPECT_TRUE(folder->remove_file("sub"));
  EXPECT_TRUE(fs::is_directory(held));  // the link went, not what it named
  // A second remove_tree of Sub fails because nothing of that name is left.
  EXPECT_FALSE(folder->remove_tree("Sub"));

  fs::remove(held);
  // held is now a link to moved.
  fs::create_directory_symlink(moved, held);
  EXPECT_FALSE(Folder::open(R"(C:\held)").ok());  // a link at the folder's own place is not followed
}

// claim_own_folder reports Made when it creates the folder and Kept when its own folder is already
// there. When anything else stands at the path, it reports Occupied with what it found.
TEST_F(FilesTest, ClaimsAFolderOfItsOwnAndLeavesAnythingElseAtItsPlace) {
  const std::string folder = root.drive_c() + "/folder";
  // lstat reads the permission bits of the entry itself, so a link's own mode is seen rather than
  // its target's.
  auto mode = [](const std::string& host) {
    struct stat st {};
    ::lstat(host.c_str(), &st);
    return st.st_mode & 07777;
  };
  auto claimed = [](FolderAccess access) {
    auto claimed = claim_own_folder(R"(C:\folder)", access);
    EXPECT_TRUE(claimed.ok()) << claimed.message();
    // If the claim fails, an Occupied placeholder is returned so that the caller's comparison
    // fails visibly.
    if (!claimed) return ClaimedFolder{FolderClaim::Occupied, std::nullopt, std::nullopt};
    return std::move(*claimed);
  };
  auto claim = [&](FolderAccess access) { return claimed(access).claim; };
  EXPECT_EQ(claim(FolderAccess::OwnerOnly), FolderClaim::Made);
  // OwnerOnly makes the folder 0700.
  EXPECT_EQ(mode(folder), 0700u);
  EXPECT_EQ(claim(FolderAccess::OwnerOnly), FolderClaim::Kept);
  // Claiming again with OthersMayRead keeps the folder and sets its mode to 0755.
  EXPECT_EQ(claim(FolderAccess::OthersMayRead), FolderClaim::Kept);
  EXPECT_EQ(mode(folder), 0755u);
  // The mode is widened by hand to 0777; the next claim sets it back to 0755.
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  EXPECT_EQ(claim(FolderAccess::OthersMayRead), FolderClaim::Kept);
  EXPECT_EQ(mode(folder), 0755u);

  // What stands there instead stays as it was, and what a link names is not touched.
  const std::string elsewhere = root.drive_c() + "/elsewhere";
  fs::create_directory(elsewhere);
  ::chmod(elsewhere.c_str(), 0777);
  // Each occupant is planted at the folder's place before the claim. found and owner are what the
  // result must report; owner stays empty except for another account's folder.
  const struct {
    const char* what;
    std::function<void()> plant;
    FileKind found;
    std::string owner;
  } occupants[] = {
      {"a link to a folder", [&] { fs::create_directory_symlink(elsewhere, folder); }, FileKind::Link, ""},
      {"a file", [&] { std::ofstream(folder) << "x"; }, FileKind::File, ""},
      {"another account's folder",
       [&] {
         fs::create_directory(folder);
         ::chmod(folder.c_str(), 0777);
         // Changing the owner needs the right to chown. The owner string expected below is that
         // account id in decimal.
         ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
       },
       FileKind::Folder, "65534"},
  };
  for (const auto& occupant : occupants) {
    SCOPED_TRACE(occupant.what);
    // Each round starts from an empty place by removing what the last round planted.
    fs::remove_all(folder);
    occupant.plant();
    const auto before = mode(folder);
    const ClaimedFolder result = claimed(FolderAccess::OwnerOnly);
    EXPECT_EQ(result.claim, FolderClaim::Occupied);
    ASSERT_TRUE(result.occupant.has_value());
    EXPECT_EQ(result.occupant->kind, occupant.found);
    EXPECT_EQ(result.occupant->owner, occupant.owner);
    // The claim must change neither the occupant's mode nor, through the link, the mode of
    // elsewhere.
    EXPECT_EQ(mode(folder), before);
    EXPECT_EQ(mode(elsewhere), 0777u);
  }
  // A missing parent folder makes the claim an error, not Made.
  EXPECT_FALSE(claim_own_folder(R"(C:\missing\folder)", FolderAccess::OwnerOnly));
}

// make_file_writable_by_users creates an empty file, or opens an existing one keeping its content,
// and sets its mode to 0666.
TEST_F(FilesTest, OpensAFileToUsersOnlyWhereItIsOneRegularFile) {
  const std::string host = root.drive_c() + "/log";
  auto mode = [&] {
    struct stat st {};
    ::lstat(host.c_str(), &st);
    return st.st_mode & 07777;
  };
  ASSERT_TRUE(make_file_writable_by_users(R"(C:\log)"));  // made, empty
  EXPECT_EQ(mode(), 0666u);
  ASSERT_EQ(::chmod(host.c_str(), 0600), 0);
  ASSERT_TRUE(append_file(R"(C:\log)", "kept"));
  ASSERT_TRUE(make_file_writable_by_users(R"(C:\log)"));
  EXPECT_EQ(mode(), 0666u);
  EXPECT_EQ(read_file(R"(C:\log)").value(), "kept");

  // A second name would be widened with it; a link, a folder or a pipe is not a file to open.
  ASSERT_EQ(::chmod(host.c_str(), 0600), 0);
  ASSERT_EQ(::link(host.c_str(), (root.drive_c() + "/second").c_str()), 0);
  // With a second hard link present, widening is refused with the too-many-links message and the
  // mode stays 0600.
  EXPECT_EQ(make_file_writable_by_users(R"(C:\log)").message(), "Too many links (os error 31)");
  EXPECT_EQ(mode(), 0600u);
  fs::create_symlink(host, root.drive_c() + "/link");
  fs::create_directory(root.drive_c() + "/folder");
  ASSERT_EQ(::mkfifo((root.drive_c() + "/pipe").c_str(), 0600), 0);
  // A link, a folder and a pipe are each refused; log, which the link names, keeps mode 0600.
  for (std::string_view other : {R"(C:\link)", R"(C:\folder)", R"(C:\pipe)"})
    EXPECT_FALSE(make_file_writable_by_users(other)) << other;
  EXPECT_EQ(mode(), 0600u);
}

// try_take_turn never blocks. It returns false while another open of the same file holds the turn.
TEST_F(FilesTest, ASharedLogFileGivesOneTurnAtATimeAndNeverWaitsForIt) {
  auto first = SharedLogFile::open(R"(C:\ui.log)");
  ASSERT_TRUE(first);
  ASSERT_TRUE(first->try_take_turn());
  ASSERT_TRUE(first->append("eins\n"));

  auto second = SharedLogFile::open(R"(C:\ui.log)");
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->try_take_turn());
  // Without the turn a writer still appends, and readers are not held up.
  ASSERT_TRUE(second->append("zwei\n"));
  EXPECT_EQ(read_file(R"(C:\ui.log)").value(), "eins\nzwei\n");

  // A truncation made through one open is seen by the other through its size.
  ASSERT_TRUE(first->truncate_to_empty());
  EXPECT_EQ(second->size().value(), 0u);
  // Assigning a new open to first closes the old one, which gives back the turn.
  first = SharedLogFile::open(R"(C:\other.log)");  // lets go of ui.log
  EXPECT_TRUE(second->try_take_turn());
}

// The cut lock is held by one open at a time, like the turn, but apart from it: either may be held by one
// open and the other by another. It is given back by the holder, or by the close.
TEST_F(FilesTest, ASharedLogFileGivesTheCutLockToOneOpenAtATimeApartFromTheTurn) {
  // Two opens of one file within the same process hold the locks apart from each other.
  auto first = SharedLogFile::open(R"(C:\ui.log)");
  auto second = SharedLogFile::open(R"(C:\ui.log)");
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  ASSERT_TRUE(first->try_take_cut_lock());
  EXPECT_FALSE(second->try_take_cut_lock());
  // first holds only the cut lock, so second can take the turn, and first then cannot.
  EXPECT_TRUE(second->try_take_turn());
  EXPECT_FALSE(first->try_take_turn());
  // Neither lock holds up what the other open writes.
  ASSERT_TRUE(second->append("eins\n"));
  ASSERT_TRUE(first->append("zwei\n"));
  EXPECT_EQ(read_file(R"(C:\ui.log)").value(), "eins\nzwei\n");

  first->release_cut_lock();
  EXPECT_TRUE(second->try_take_cut_lock());
  EXPECT_FALSE(first->try_take_cut_lock());
  // Replacing second closes it and gives back both its cut lock and its turn.
  second = SharedLogFile::open(R"(C:\other.log)");  // lets go of both
  EXPECT_TRUE(first->try_take_cut_lock());
  EXPECT_TRUE(first->try_take_turn());
}

// copy_tail_to keeps at most max_bytes from the end of the log. If the kept part starts inside a
// line and holds a line end, it is cut through that first line end. The log itself is never
// changed.
TEST_F(FilesTest, ASharedLogFileCopiesItsLastLinesWithinTheLimit) {
  // One line longer than the pieces the copy reads at a time, so the end of a cut line lies beyond the first.
  const std::string long_line = std::string(100'000, 'x') + "\n";
  struct Case {
    std::string content;
    std::uint64_t max_bytes;
    std::string copy;
  };
  // "eins\nzwei\ndrei\n" is 15 bytes. With max 8, the last 8 bytes are "ei\ndrei\n"; they start
  // mid-line, so they are cut through the first "\n", leaving "drei\n". With max 10, the last 10
  // bytes start just after a line end and are kept whole.
  const Case cases[] = {
      {"eins\nzwei\n", 100, "eins\nzwei\n"},
      {"eins\nzwei\n", 10, "eins\nzwei\n"},
      {"eins\nzwei\ndrei\n", 10, "zwei\ndrei\n"},  // the cut falls between two lines
      {"eins\nzwei\ndrei\n", 8, "drei\n"},
      {"eins\nzwei\ndrei", 3, "rei"},  // no line end among what is kept: kept as it is
      {"a\n" + long_line + "ende\n", long_line.size() + 4, "ende\n"},
      {"", 10, ""},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(write_file(R"(C:\ui.log)", c.content));
    // The older file is made again before each copy with text of its own, which the copy must
    // replace.
    ASSERT_TRUE(write_file(R"(C:\ui.log.1)", "what was there before"));
    auto file = SharedLogFile::open(R"(C:\ui.log)");
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->copy_tail_to(R"(C:\ui.log.1)", c.max_bytes));
    EXPECT_EQ(read_file(R"(C:\ui.log.1)").value(), c.copy) << c.content.substr(0, 20) << " " << c.max_bytes;
    // The copy leaves the log as it was.
    EXPECT_EQ(read_file(R"(C:\ui.log)").value(), c.content);
  }

  auto file = SharedLogFile::open(R"(C:\ui.log)");
  ASSERT_TRUE(file);
  // link is dangling. The copy must neither create elsewhere through it nor, once elsewhere
  // exists, write into it.
  fs::create_symlink(root.drive_c() + "/elsewhere", root.drive_c() + "/link");
  EXPECT_FALSE(file->copy_tail_to(R"(C:\link)", 10));
  EXPECT_FALSE(fs::exists(root.drive_c() + "/elsewhere"));
  ASSERT_TRUE(write_file(R"(C:\elsewhere)", "untouched"));
  EXPECT_FALSE(file->copy_tail_to(R"(C:\link)", 10));
  EXPECT_EQ(read_file(R"(C:\elsewhere)").value(), "untouched");
}

// The older file is one the service made: the copy only writes and cuts it, as the rights users have on it
// allow on Windows, and makes none.
TEST_F(FilesTest, ASharedLogFileCopiesOnlyIntoAFileThatIsThere) {
  ASSERT_TRUE(write_file(R"(C:\ui.log)", "eins\n"));
  auto file = SharedLogFile::open(R"(C:\ui.log)");
  ASSERT_TRUE(file);
  // With no ui.log.1 present, the copy fails with the no-such-file message and creates nothing.
  const Status copied = file->copy_tail_to(R"(C:\ui.log.1)", 10);
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.message(), "No such file or directory (os error 2)");
  EXPECT_FALSE(path_exists(R"(C:\ui.log.1)"));

  ASSERT_TRUE(write_file(R"(C:\ui.log.1)", "a longer older generation\n"));
  // The longer older file is cut to the copied length, leaving only "eins\n".
  ASSERT_TRUE(file->copy_tail_to(R"(C:\ui.log.1)", 10));
  EXPECT_EQ(read_file(R"(C:\ui.log.1)").value(), "eins\n");
}

}  // namespace
}  // namespace vantoro::platform
