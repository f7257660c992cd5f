/*
 * Gives access to one folder through an open descriptor, so every look, make, rename, open and
 * removal is resolved against that handle instead of walking a path again. Each Folder keeps its
 * descriptor and a Windows-style path; the path only labels steps and names child Folders. Every
 * name passed to a member must be one plain entry, or the call fails with EINVAL before touching
 * anything. claim builds on look_at: it makes the folder owner-only, looks at what now stands at
 * the name, and only then sets the wanted rights through that folder's own handle.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/files.h"
#include "platform/linux/fd.h"
#include "platform/linux/file_stat.h"
#include "platform/os_error.h"
#include "platform/paths.h"
#include "platform/step_hold.h"
#include "platform/winpath.h"

namespace vantoro::platform {

namespace {

using linux_impl::Fd;
using linux_impl::kFileMode;
using linux_impl::kFolderMode;
using linux_impl::kOwnerOnlyMode;

// OwnerOnly maps to kOwnerOnlyMode; every other access value gets kFolderMode.
mode_t folder_mode(FolderAccess access) {
  return access == FolderAccess::OwnerOnly ? kOwnerOnlyMode : kFolderMode;
}

// A name inside a folder is one entry of it: nothing that would lead elsewhere.
bool is_plain_name(std::string_view name) {
  // Rejects "", "." and "..", and any name holding either slash kind or a NUL, which would cut the
  // C string short.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// The folder behind a look's handle, for reading and acting inside it.
Result<Fd> folder_through(const Fd& place) {
  // Opening "." relative to an O_PATH handle reopens that same folder for reading; O_DIRECTORY
  // makes it fail when the entry is not a folder.
  Fd folder(::openat(place.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return os_error(errno);
  return folder;
}

}  // namespace

std::string Folder::inside(std::string_view name) const { return win_join(path_, name); }

Result<Folder> Folder::open(std::string_view path) {
  auto host = host_path(path);
  if (!host) return host.error();
  // O_NOFOLLOW fails the open when the last part of the path is a symbolic link, and O_DIRECTORY
  // fails it when the entry is not a folder.
  Fd fd(::open(host->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return os_error(errno);
  return Folder(std::move(fd), std::string(path));
}

Result<std::optional<FolderEntry>> Folder::look_at(std::string_view name) const {
  if (!is_plain_name(name)) return os_error(EINVAL);
  // hold_before_step is called with the step's label and path before anything at the name is
  // touched.
  hold_before_step("look", inside(name));
  // O_PATH with O_NOFOLLOW opens a link at the name as the link itself, so fstat below describes
  // the entry and not where it points.
  Fd place(::openat(handle_.get(), std::string(name).c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (place.get() < 0) {
    // A name that does not exist gives an empty result, not an error; every other open failure is
    // passed on.
    if (errno == ENOENT) return std::optional<FolderEntry>();
    return os_error(errno);
  }
  struct stat st {};
  if (::fstat(place.get(), &st) != 0) return os_error(errno);
  FolderEntry entry{linux_impl::look_of(st), std::nullopt};
  // Only a folder owned by this account gets a Folder to act inside; anything else is reported by
  // its look alone.
  if (entry.look.kind == FileKind::Folder && entry.look.owner.this_account) {
    auto folder = folder_through(place);
    if (!folder) return folder.error();
    entry.folder = Folder(std::move(*folder), inside(name));
  }
  return std::optional<FolderEntry>(std::move(entry));
}

Result<ClaimedFolder> Folder::claim(std::string_view name, FolderAccess access) const {
  if (!is_plain_name(name)) return os_error(EINVAL);
  const std::string path = inside(name);
  hold_before_step("claim", path);
  // Owner-only until its rights are set: nobody can reach into it meanwhile. mkdirat never follows a link at
  // the name.
  const bool made = ::mkdirat(handle_.get(), std::string(name).c_str(), kOwnerOnlyMode) == 0;
  // EEXIST is not an error here, because whatever stands at the name is judged by the look below.
  if (!made && errno != EEXIST) return os_error(errno);
  auto seen = look_at(name);
  if (!seen) return seen.error();
  if (!*seen) return ClaimedFolder{FolderClaim::Occupied, std::nullopt, std::nullopt};  // gone since the make
  FolderEntry& entry = **seen;
  // For example, a file at the name gives Occupied with the file's kind and no handle.
  if (entry.look.kind != FileKind::Folder)
    return ClaimedFolder{FolderClaim::Occupied, Occupant{entry.look.kind, {}}, std::nullopt};
  // A folder that belongs to another account gives Occupied with that owner's id.
  if (!entry.folder)
    return ClaimedFolder{FolderClaim::Occupied, Occupant{FileKind::Folder, entry.look.owner.id},
                         std::nullopt};
  // The rights are set on the folder that was looked at, through its handle.
  if (::fchmod(entry.folder->handle_.get(), folder_mode(access)) != 0) return os_error(errno);
  // Made when this call created the folder, Kept when a folder of this account already stood
  // there; in both cases its rights were just set.
  return ClaimedFolder{made ? FolderClaim::Made : FolderClaim::Kept, std::nullopt, std::move(entry.folder)};
}

Result<AppendingFile> Folder::open_appending(std::string_view name) const {
  if (!is_plain_name(name)) return os_error(EINVAL);
  // Creates a missing file with kFileMode. O_APPEND puts every write at the current end, and
  // O_NOFOLLOW fails on a link at the name.
  Fd fd(::openat(handle_.get(), std::string(name).c_str(),
                 O_APPEND | O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kFileMode));
  if (fd.get() < 0) return os_error(errno);
  return AppendingFile(std::move(fd));
}

Status Folder::rename(std::string_view from, std::string_view to) const {
  if (!is_plain_name(from) || !is_plain_name(to)) return os_error(EINVAL);
  // renameat replaces an entry already present at TO.
  if (::renameat(handle_.get(), std::string(from).c_str(), handle_.get(), std::string(to).c_str()) != 0)
    return os_error(errno);
  return {};
}

Status Folder::move_to_free_name(std::string_view from, std::string_view to) const {
  if (!is_plain_name(from) || !is_plain_name(to)) return os_error(EINVAL);
  // RENAME_NOREPLACE makes the move fail with EEXIST instead of replacing an entry already at TO.
  if (::renameat2(handle_.get(), std::string(from).c_str(), handle_.get(), std::string(to).c_str(),
                  RENAME_NOREPLACE) != 0)
    return os_error(errno);
  return {};
}

Status Folder::remove_file(std::string_view name) const {
  if (!is_plain_name(name)) return os_error(EINVAL);
  const std::string entry(name);
  if (::unlinkat(handle_.get(), entry.c_str(), 0) == 0) return {};
  // unlinkat without flags refuses a folder with EISDIR. The retry removes it only when it is
  // empty, and a failed retry reports the retry's errno.
  if (errno == EISDIR && ::unlinkat(handle_.get(), entry.c_str(), AT_REMOVEDIR) == 0) return {};
  return os_error(errno);
}

Status Folder::remove_tree(std::string_view name) const {
  if (!is_plain_name(name)) return os_error(EINVAL);
  hold_before_step("remove", inside(name));
  // The folder is reached through its handle (the process's own descriptor link), the name below as written.
  const std::string below = "/proc/self/fd/" + std::to_string(handle_.get()) + "/" + std::string(name);
  std::error_code ec;
  // symlink_status does not follow a link at the name, so a dangling link still counts as present;
  // the error-code overloads report failure through ec instead of throwing.
  if (!std::filesystem::exists(std::filesystem::symlink_status(below, ec))) return os_error(ENOENT);
  // remove_all removes a link itself and never descends through one.
  std::filesystem::remove_all(below, ec);
  // ec here holds the outcome of remove_all.
  if (ec) return os_error(ec.value());
  return {};
}

}  // namespace vantoro::platform
