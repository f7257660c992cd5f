#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_owner.h"
#include "platform/native_handle.h"
#include "shared/result.h"
#include "shared/text/byte_buffer.h"

// Files and folders by Windows path (platform/paths.h maps them). Failures carry the system's message
// followed by " (os error N)".
//
// Whatever creates or writes a file here (write_file*, append_file, AppendingFile, HeldFile) never follows a
// link at the file's own place: the service writes as the system, and a link that a user put there would
// turn its write into one anywhere. Such a write fails, and file_info then tells FileKind::Link. Here that is
// O_NOFOLLOW; on Windows CreateFileW with FILE_FLAG_OPEN_REPARSE_POINT (OPEN_ALWAYS, truncated afterwards
// where asked), refusing a handle whose attributes carry FILE_ATTRIBUTE_REPARSE_POINT (symbolic links,
// junctions, mount points).
namespace vantoro::platform {

enum class FileKind { File, Folder, Link, Other };

struct FileInfo {
  FileKind kind = FileKind::File;
  std::uint64_t size = 0;
  // Names the file has (hard links): whoever holds another name changes what this one stands for.
  std::uint64_t names = 1;
  std::chrono::system_clock::time_point modified;
};

Result<std::string> read_file(std::string_view path);

// Creates or truncates PATH and writes DATA into it.
Status write_file(std::string_view path, std::string_view data);

// Writes DATA to TMP_PATH, flushes it to disk and moves it over PATH, so readers see the old or the new
// content whole. When the write, the flush or the move fails, the file made at TMP_PATH is removed again.
Status write_file_replacing(std::string_view path, std::string_view data, std::string_view tmp_path);

// write_file_replacing with the temporary name PATH + ".tmp".
Status write_file_atomic(std::string_view path, std::string_view data);

// Appends DATA at the end of PATH, creating it when missing; one write call, so whole appends do not
// interleave.
Status append_file(std::string_view path, std::string_view data);

// A file open for appending, created when missing: every write goes to its end at that moment, and other
// programs may read, write and delete it meanwhile. Closed when the object goes.
class AppendingFile {
 public:
  static Result<AppendingFile> open(std::string_view path);
  // One write call, so whole appends of several writers do not interleave.
  Status append(std::string_view data);
  Result<std::uint64_t> size() const;

 private:
  friend class Folder;
  explicit AppendingFile(NativeHandle handle) : handle_(std::move(handle)) {}
  NativeHandle handle_;
};

// What is at PATH, without following a link there.
Result<FileInfo> file_info(std::string_view path);
bool path_exists(std::string_view path);

// What one look at a place saw: what stands there (a link itself, never what it points to) and its owner,
// both read from one handle. Here the handle is opened with O_PATH | O_NOFOLLOW and read with fstat; on
// Windows CreateFileW with READ_CONTROL | FILE_READ_ATTRIBUTES, FILE_FLAG_OPEN_REPARSE_POINT |
// FILE_FLAG_BACKUP_SEMANTICS, then GetFileInformationByHandle (a reparse point is FileKind::Link) and
// GetSecurityInfo for the owner on that handle.
struct Look {
  FileKind kind = FileKind::Other;
  FileOwner owner;
  std::uint64_t names = 1;  // as FileInfo::names
};

// One look at PATH; nothing when nothing is there. What must hold against another account is decided from
// one look: two looks at one name may see two different things, each of which a decision would miss.
Result<std::optional<Look>> look_at(std::string_view path);

// What PATH leads to, following links (so never FileKind::Link); a link whose target is missing is an error.
Result<FileInfo> file_info_following_links(std::string_view path);

// The first bytes of the file at PATH: one read of up to MAX_BYTES, so fewer may come even from a longer
// file. Other programs may go on reading, writing and deleting it meanwhile. Like read_regular_file, it
// refuses at once what is not a regular file.
Result<std::string> read_file_start(std::string_view path, std::size_t max_bytes);

// The whole file at PATH when it is a regular file of at most MAX_BYTES (a longer one is an error, not cut).
// Opened without blocking and checked before it is read: a pipe, a device or a folder in its place is an
// error at once, never a wait.
Result<std::string> read_regular_file(std::string_view path, std::size_t max_bytes);

// Creates the folder and every missing parent; an existing folder is success.
Status create_directories(std::string_view path);

// Removes the file or link at PATH (never what a link points to), or an empty folder.
Status remove_file(std::string_view path);

// Removes PATH with everything below it. Links are removed themselves, never followed.
Status remove_tree(std::string_view path);

// Moves FROM to TO, replacing a file at TO.
Status rename_file(std::string_view from, std::string_view to);

// Who may use a folder the service keeps.
enum class FolderAccess {
  OwnerOnly,      // nobody but the owner (on Windows: SYSTEM and Administrators alone); here 0700
  OthersMayRead,  // only the owner changes what is in it, everybody reads (Windows: Users read); here 0755
};

struct ClaimedFolder;

// A folder held open by a handle: what is done through it happens in that folder, whatever its path leads to
// by then, so a step that follows the one which decided acts on what that one decided. Names inside are taken
// as written, one name each: a place of the service's has the spelling it gives it, and an entry that differs
// only in letter case, which Windows would not let stand beside it, is not that place. Here a descriptor of
// the folder and the *at calls; on Windows a handle opened with FILE_LIST_DIRECTORY | FILE_TRAVERSE |
// DELETE, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, then NtCreateFile with it as the
// RootDirectory of the OBJECT_ATTRIBUTES for what lies inside, and SetFileInformationByHandle
// (FileRenameInfo, with the same RootDirectory) for a rename.
struct FolderEntry;

class Folder {
 public:
  // The folder at PATH. A link at PATH itself is not followed; the folders on the way are the caller's.
  static Result<Folder> open(std::string_view path);

  // Its Windows path: for messages and the test holds, never to reach it again.
  const std::string& path() const { return path_; }

  // One look at NAME (look_at's rules); nothing when nothing is there.
  Result<std::optional<FolderEntry>> look_at(std::string_view name) const;
  // claim_own_folder of NAME in this folder.
  Result<ClaimedFolder> claim(std::string_view name, FolderAccess access) const;
  // AppendingFile::open of NAME in this folder.
  Result<AppendingFile> open_appending(std::string_view name) const;
  // Moves FROM to TO, both in this folder, replacing a file at TO.
  Status rename(std::string_view from, std::string_view to) const;
  // Moves FROM to TO, both in this folder, only while nothing is at TO: whatever stands there stays, and the
  // move fails (is_already_there). Here renameat2 with RENAME_NOREPLACE; on Windows FileRenameInfo with
  // ReplaceIfExists FALSE.
  Status move_to_free_name(std::string_view from, std::string_view to) const;
  // remove_file of NAME in this folder.
  Status remove_file(std::string_view name) const;
  // remove_tree of NAME in this folder.
  Status remove_tree(std::string_view name) const;

 private:
  Folder(NativeHandle handle, std::string path) : handle_(std::move(handle)), path_(std::move(path)) {}
  std::string inside(std::string_view name) const;

  NativeHandle handle_;
  std::string path_;
};

// What one look at a name inside a folder saw, and the folder itself when it is one of this account's, opened
// through the look's own handle.
struct FolderEntry {
  Look look;
  std::optional<Folder> folder;
};

enum class FolderClaim {
  Made,      // nothing was at the place: the folder is new
  Kept,      // it was this account's own folder already
  Occupied,  // something else is there: a link (never followed), a file, a folder of another account
};

// What stood at a folder's place that a claim did not keep.
struct Occupant {
  FileKind kind = FileKind::Other;  // a Folder here is another account's
  std::string owner;                // that account, as the system names it
};

struct ClaimedFolder {
  FolderClaim claim = FolderClaim::Made;
  // What was there, for Occupied, from the one look that decided: none when it went again between the make
  // and that look.
  std::optional<Occupant> occupant;
  // For Made and Kept: the folder, opened through that look's handle.
  std::optional<Folder> folder;
};

// Makes PATH a folder of this process's account (file_owner.h: FileOwner::this_account, the one rule of what
// is its own) with ACCESS, or keeps it when it is one already, without ever following a link at PATH and
// under PATH's last name as written (Folder): the folder is made in one step that fails when anything is at
// the name (here mkdir; on Windows CreateDirectoryW
// with the owner and the protected DACL in the same call, ERROR_ALREADY_EXISTS otherwise); then one look
// (look_at) decides, and the rights are set through that look's handle. On Windows that handle carries only
// look_at's READ_CONTROL | FILE_READ_ATTRIBUTES; once it says the folder is this
// account's, ReOpenFile on it asks for WRITE_DAC | WRITE_OWNER (the same folder, not looked up by name again;
// an owner may always change the DACL, and the system account holds SeTakeOwnershipPrivilege) and
// SetSecurityInfo sets the owner and the DACL through that. Anything else at PATH is Occupied, said what it
// is from the same look, and left as it is; an error only when the system fails. The parent must exist, and
// the folders that lead to it are the caller's: a link among them is followed, so each must be one that no
// other account can replace (a folder of this account in C:\ProgramData, whose entries no user may rename or
// remove but their own).
Result<ClaimedFolder> claim_own_folder(std::string_view path, FolderAccess access);

// Makes the file at PATH one that every user may read and write, owned by this process's account, creating it
// empty when missing. Here mode 0666. On Windows the owner is SYSTEM and the Users group (S-1-5-32-545) gets
// FILE_GENERIC_READ | FILE_WRITE_DATA | FILE_APPEND_DATA: no DELETE, WRITE_DAC or WRITE_OWNER, so a user can
// change what the file holds but neither remove it nor widen or take over its rights. Refuses a link,
// anything but a regular file, and a file that has another name as well: widening it would widen what that
// other name stands for.
Status make_file_writable_by_users(std::string_view path);

// Lets the file at PATH be started as a program: Windows starts any .exe, this machine needs the execute bits
// (for owner, group and others, as far as they may read it). Refuses a link.
Status mark_executable(std::string_view path);

// The names in a folder, without "." and "..", in the order NTFS lists them (by the upper-cased names,
// platform/winpath.h win_name_less), so that what is built from a listing does not depend on the machine.
Result<std::vector<std::string>> list_directory(std::string_view path);

// A log that writers of several processes take turns at: open for reading and appending, created when
// missing. Two locks, each taken by a try that never waits, since any account that may open the file can hold
// either for as long as it likes (how long to keep trying is the caller's): the turn, held until the file is
// closed, and the cut lock, held only until it is given back, for the moment of a cut or of an append beside
// one. Each is held against every other open of the file, of this process too, and neither is in the way of
// the other. Readers are not held up, and nothing is flushed to disk at each append.
//
// Here the turn is an exclusive flock and the cut lock an open-file-description lock (fcntl F_OFD_SETLK,
// F_WRLCK, given back with F_UNLCK) on the one byte at offset 0x7FFFFFFF'FFFFFFFD. On Windows the file is
// opened by CreateFileW with FILE_GENERIC_READ | FILE_WRITE_DATA | FILE_APPEND_DATA, exactly what the service
// gives Users on it, shared for reading, writing and deleting (OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT); an
// append is WriteFile at the offset 0xFFFFFFFF'FFFFFFFF (the end of the file), the cut SetFilePointerEx to 0
// and SetEndOfFile. The turn is LockFileEx with LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY on the
// one byte at offset 0x7FFFFFFF'FFFFFFFE, the cut lock the same on the byte at 0x7FFFFFFF'FFFFFFFD, given
// back by UnlockFileEx: Windows byte-range locks are mandatory, so a lock on the content would make readers
// (and the appends of writers without a turn) fail, while bytes far past any real size are in the way of
// nobody but the next taker.
class SharedLogFile {
 public:
  static Result<SharedLogFile> open(std::string_view path);

  // One try for the turn, never a wait; true when this holder has it now.
  bool try_take_turn();
  // One try for the cut lock, never a wait; true when this holder has it now, until release_cut_lock or the
  // close.
  bool try_take_cut_lock();
  void release_cut_lock();
  Result<std::uint64_t> size();
  // Writes the last MAX_BYTES of the content (all of it when shorter) into the file at PATH from its start,
  // then cuts that file to what was written. Where that cuts a line, the copy starts after the cut line's end
  // (after the first line feed of those bytes; without one they are copied as they are), so it begins with a
  // whole entry. Copied in pieces of bounded size: neither memory nor time grow with the rest of the file,
  // however large or sparse.
  //
  // PATH must exist (a missing one is os error 2), and nothing is made: the service gives Users no more than
  // FILE_GENERIC_READ | FILE_WRITE_DATA | FILE_APPEND_DATA on it, so Windows opens it by CreateFileW with
  // FILE_WRITE_DATA, OPEN_EXISTING, shared for reading, writing and deleting, FILE_FLAG_OPEN_REPARSE_POINT
  // (CreateFileW adds SYNCHRONIZE and FILE_READ_ATTRIBUTES, both within FILE_GENERIC_READ, and the latter
  // lets a reparse point be refused), writes it from offset 0 with WriteFile and cuts it with SetEndOfFile
  // after the written bytes; TRUNCATE_EXISTING and CREATE_ALWAYS would ask for more (GENERIC_WRITE, with
  // FILE_WRITE_ATTRIBUTES and FILE_WRITE_EA). Here the same steps: O_WRONLY without O_CREAT or O_TRUNC, and
  // ftruncate.
  Status copy_tail_to(std::string_view path, std::uint64_t max_bytes);
  Status truncate_to_empty();
  // One write call at the end.
  Status append(std::string_view data);

 private:
  explicit SharedLogFile(NativeHandle handle) : handle_(std::move(handle)) {}
  NativeHandle handle_;
};

// A file held open for reading and appending by one holder only (Windows: opened without sharing; here an
// exclusive lock), as the logbooks are: while it is held, a second open fails with the sharing violation
// (os error 32).
class HeldFile {
 public:
  // Opens PATH for reading and appending, creating it when missing.
  static Result<HeldFile> open(std::string_view path);

  HeldFile() = default;
  bool is_open() const { return handle_.valid(); }

  // The whole content, from the start.
  Result<text::ByteBuffer> read_all();
  Result<std::uint64_t> size();
  // DATA at the end in one write, then flushed to disk; the error tells that either failed, and the file may
  // then hold a part of DATA.
  Status append_durably(std::string_view data);
  // Cuts the file to LENGTH bytes (and flushes that to disk).
  Status truncate(std::uint64_t length);
  void close() { handle_.reset(); }

 private:
  explicit HeldFile(NativeHandle handle) : handle_(std::move(handle)) {}
  NativeHandle handle_;
};

}  // namespace vantoro::platform
