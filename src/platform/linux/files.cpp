#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "platform/linux/fd.h"
#include "platform/linux/file_stat.h"
#include "platform/linux/own_account.h"
#include "platform/os_error.h"
#include "platform/paths.h"
#include "platform/step_hold.h"
#include "platform/win_error.h"
#include "platform/winpath.h"

namespace vantoro::platform {

namespace {

using linux_impl::Fd;
using linux_impl::kFileMode;
using linux_impl::kFolderMode;

constexpr mode_t kSharedFileMode = 0666;

Status write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Every file written here is opened without following a link at its place: the service writes as the
// system, and a link placed there by a user would turn its write into one anywhere.
constexpr int kNoLink = O_NOFOLLOW;

Status write_to(const std::string& host, std::string_view data, int flags) {
  Fd fd(::open(host.c_str(), flags | O_WRONLY | O_CREAT | O_CLOEXEC | kNoLink, kFileMode));
  if (fd.get() < 0) return os_error(errno);
  if (auto written = write_all(fd.get(), data); !written) return written;
  if (::close(fd.release()) != 0) return os_error(errno);
  return {};
}

Error from_error_code(const std::error_code& ec) { return os_error(ec.value()); }

FileInfo info_of(const struct stat& st) {
  FileInfo info;
  info.kind = linux_impl::kind_of(st.st_mode);
  info.size = static_cast<std::uint64_t>(st.st_size);
  info.names = static_cast<std::uint64_t>(st.st_nlink);
  info.modified =
      std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  return info;
}

Result<FileInfo> info_at(std::string_view path, bool follow_links) {
  auto host = host_path(path);
  if (!host) return host.error();
  struct stat st;
  if ((follow_links ? ::stat(host->c_str(), &st) : ::lstat(host->c_str(), &st)) != 0) return os_error(errno);
  return info_of(st);
}

// PATH opened for reading when it is a regular file; INFO gets what it is. Opened without blocking, so that a
// pipe or device put among the files is refused at once instead of holding the reader up.
Result<Fd> open_regular_file(std::string_view path, struct stat& info) {
  auto host = host_path(path);
  if (!host) return host.error();
  Fd fd(::open(host->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return os_error(errno);
  if (::fstat(fd.get(), &info) != 0) return os_error(errno);
  if (!S_ISREG(info.st_mode)) return os_error(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
  return fd;
}

// Large pages for the whole 2 MiB blocks within SIZE bytes at START, before anything touches them: what reads
// a large file goes on to touch every page of it, and a fault per 4 KiB page can cost more than the read
// itself (on virtual machines above all). Only a hint; on Windows large pages need a privilege the service
// does not take, so it reads as it is.
void advise_large_pages(char* start, std::size_t size) {
  constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
  const auto begin = (reinterpret_cast<std::uintptr_t>(start) + kLargePage - 1) & ~(kLargePage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(start) + size) & ~(kLargePage - 1);
  if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Everything from offset 0, whatever the file position.
Result<text::ByteBuffer> read_from_start(int fd) {
  // Read straight into storage nothing filled before: a logbook of tens of megabytes is read at every
  // start. The room beyond the size lets a file that grows while read, or lines appended to the text, go
  // without a reallocation.
  constexpr std::size_t kRoom = 65536;
  text::ByteBuffer out;
  struct stat info {};
  std::size_t first = kRoom;
  if (::fstat(fd, &info) == 0 && info.st_size > 0) first = static_cast<std::size_t>(info.st_size) + kRoom;
  advise_large_pages(out.room(first), first);
  for (;;) {
    if (out.spare() == 0) (void)out.room(out.size());
    const std::size_t free = out.spare();
    ssize_t n = ::pread(fd, out.room(free), free, static_cast<off_t>(out.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    if (n == 0) break;
    out.commit(static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace

Result<std::string> read_file(std::string_view path) {
  auto host = host_path(path);
  if (!host) return host.error();
  Fd fd(::open(host->c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return os_error(errno);
  auto bytes = read_from_start(fd.get());
  if (!bytes) return bytes.error();
  return std::string(bytes->view());
}

Status write_file(std::string_view path, std::string_view data) {
  auto host = host_path(path);
  if (!host) return host.error();
  hold_before_step("write", path);
  return write_to(*host, data, O_TRUNC);
}

namespace {

// The temporary file of a replace, from its open on: every way out that has not put it in place removes it
// again (a failed write on a full disk would otherwise keep holding the space it took), but only while its
// name still leads to the file this writer made.
class TemporaryFile {
 public:
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    struct stat there {};
    if (!placed_ && ::lstat(host_.c_str(), &there) == 0 && there.st_dev == made_.st_dev &&
        there.st_ino == made_.st_ino)
      (void)::unlink(host_.c_str());
  }

  static Result<std::unique_ptr<TemporaryFile>> open(const std::string& host) {
    Fd fd(::open(host.c_str(), O_TRUNC | O_WRONLY | O_CREAT | O_CLOEXEC | kNoLink, kFileMode));
    if (fd.get() < 0) return os_error(errno);
    struct stat made {};
    if (::fstat(fd.get(), &made) != 0) return os_error(errno);
    return std::unique_ptr<TemporaryFile>(new TemporaryFile(host, std::move(fd), made));
  }

  // DATA written and flushed to disk, and the file closed.
  Status write(std::string_view data) {
    if (auto written = write_all(fd_.get(), data); !written) return written;
    if (::fsync(fd_.get()) != 0) return os_error(errno);
    if (::close(fd_.release()) != 0) return os_error(errno);
    return {};
  }

  Status move_to(const std::string& host) {
    if (::rename(host_.c_str(), host.c_str()) != 0) return os_error(errno);
    placed_ = true;
    return {};
  }

 private:
  TemporaryFile(std::string host, Fd fd, const struct stat& made)
      : host_(std::move(host)), fd_(std::move(fd)), made_(made) {}

  std::string host_;
  Fd fd_;
  struct stat made_;
  bool placed_ = false;
};

}  // namespace

Status write_file_replacing(std::string_view path, std::string_view data, std::string_view tmp_path) {
  auto host = host_path(path);
  if (!host) return host.error();
  auto tmp_host = host_path(tmp_path);
  if (!tmp_host) return tmp_host.error();
  hold_before_step("write", tmp_path);
  auto tmp = TemporaryFile::open(*tmp_host);
  if (!tmp) return tmp.error();
  if (auto written = (*tmp)->write(data); !written) return written;
  hold_before_step("write", path);
  if (auto moved = (*tmp)->move_to(*host); !moved) return moved;
  // The rename itself lives in the folder: flushed too, so the new content survives a power loss.
  const std::string folder = host->substr(0, std::max<std::size_t>(host->rfind('/'), 1));
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  return {};
}

Status write_file_atomic(std::string_view path, std::string_view data) {
  return write_file_replacing(path, data, std::string(path) + ".tmp");
}

Status append_file(std::string_view path, std::string_view data) {
  auto host = host_path(path);
  if (!host) return host.error();
  return write_to(*host, data, O_APPEND);
}

Result<AppendingFile> AppendingFile::open(std::string_view path) {
  auto host = host_path(path);
  if (!host) return host.error();
  Fd fd(::open(host->c_str(), O_APPEND | O_WRONLY | O_CREAT | O_CLOEXEC | kNoLink, kFileMode));
  if (fd.get() < 0) return os_error(errno);
  return AppendingFile(std::move(fd));
}

Status AppendingFile::append(std::string_view data) { return write_all(handle_.get(), data); }

Result<std::uint64_t> AppendingFile::size() const {
  struct stat info {};
  if (::fstat(handle_.get(), &info) != 0) return os_error(errno);
  return static_cast<std::uint64_t>(info.st_size);
}

Result<FileInfo> file_info(std::string_view path) {
  hold_before_step("look", path);
  return info_at(path, false);
}

Result<FileInfo> file_info_following_links(std::string_view path) { return info_at(path, true); }

Result<std::string> read_file_start(std::string_view path, std::size_t max_bytes) {
  struct stat info {};
  auto fd = open_regular_file(path, info);
  if (!fd) return fd.error();
  std::string out(max_bytes, '\0');
  ssize_t n;
  do {
    n = ::read(fd->get(), out.data(), out.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) return os_error(errno);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

Result<std::string> read_regular_file(std::string_view path, std::size_t max_bytes) {
  struct stat info {};
  auto fd = open_regular_file(path, info);
  if (!fd) return fd.error();
  if (static_cast<std::uint64_t>(info.st_size) > max_bytes) return os_error(EFBIG);
  // One byte beyond the cap tells a file that grew past it while read.
  std::string out(static_cast<std::size_t>(info.st_size) + 1, '\0');
  std::size_t length = 0;
  for (;;) {
    if (length == out.size()) {
      if (length > max_bytes) return os_error(EFBIG);
      out.resize(std::min(out.size() * 2, max_bytes + 1));
    }
    const ssize_t n =
        ::pread(fd->get(), out.data() + length, out.size() - length, static_cast<off_t>(length));
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    if (n == 0) break;
    length += static_cast<std::size_t>(n);
  }
  if (length > max_bytes) return os_error(EFBIG);
  out.resize(length);
  return out;
}

bool path_exists(std::string_view path) { return file_info(path).ok(); }

Status create_directories(std::string_view path) {
  auto host = host_path(path);
  if (!host) return host.error();
  std::string partial;
  std::size_t pos = 0;
  while (pos != std::string::npos) {
    pos = host->find('/', pos + 1);
    partial = host->substr(0, pos);
    if (::mkdir(partial.c_str(), kFolderMode) != 0 && errno != EEXIST) return os_error(errno);
  }
  struct stat st;
  if (::stat(host->c_str(), &st) != 0) return os_error(errno);
  if (!S_ISDIR(st.st_mode)) return os_error(ENOTDIR);
  return {};
}

Status remove_file(std::string_view path) {
  auto host = host_path(path);
  if (!host) return host.error();
  if (::unlink(host->c_str()) == 0) return {};
  if (errno == EISDIR && ::rmdir(host->c_str()) == 0) return {};
  return os_error(errno);
}

Status remove_tree(std::string_view path) {
  auto host = host_path(path);
  if (!host) return host.error();
  hold_before_step("remove", path);
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(*host, ec))) return os_error(ENOENT);
  // remove_all removes a link itself and never descends through one.
  std::filesystem::remove_all(*host, ec);
  if (ec) return from_error_code(ec);
  return {};
}

Status rename_file(std::string_view from, std::string_view to) {
  auto host_from = host_path(from);
  if (!host_from) return host_from.error();
  auto host_to = host_path(to);
  if (!host_to) return host_to.error();
  if (::rename(host_from->c_str(), host_to->c_str()) != 0) return os_error(errno);
  return {};
}

Result<std::optional<Look>> look_at(std::string_view path) {
  auto host = host_path(path);
  if (!host) return host.error();
  hold_before_step("look", path);
  Fd place(::open(host->c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (place.get() < 0) {
    if (errno == ENOENT) return std::optional<Look>();
    return os_error(errno);
  }
  struct stat st {};
  if (::fstat(place.get(), &st) != 0) return os_error(errno);
  return std::optional<Look>(linux_impl::look_of(st));
}

Result<ClaimedFolder> claim_own_folder(std::string_view path, FolderAccess access) {
  auto parent = win_parent(path);
  if (!parent) return os_error(EINVAL);
  auto folder = Folder::open(*parent);
  if (!folder) return folder.error();
  return folder->claim(win_file_name(path), access);
}

Status make_file_writable_by_users(std::string_view path) {
  auto host = host_path(path);
  if (!host) return host.error();
  // Without blocking: a pipe put in the file's place is refused below instead of holding the open.
  Fd fd(::open(host->c_str(), O_RDONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | kNoLink, kSharedFileMode));
  if (fd.get() < 0) return os_error(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return os_error(errno);
  if (!S_ISREG(st.st_mode)) return os_error(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  if (st.st_nlink != 1) return os_error(EMLINK);
  if (!linux_impl::owned_by_this_account(st.st_uid) && ::fchown(fd.get(), ::geteuid(), ::getegid()) != 0)
    return os_error(errno);
  if (::fchmod(fd.get(), kSharedFileMode) != 0) return os_error(errno);
  return {};
}

Status mark_executable(std::string_view path) {
  auto host = host_path(path);
  if (!host) return host.error();
  Fd fd(::open(host->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return os_error(errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return os_error(errno);
  // Execute where reading is allowed: r (4) becomes r-x (5) for each of owner, group and others.
  const mode_t execute = (info.st_mode & (S_IRUSR | S_IRGRP | S_IROTH)) >> 2;
  if (::fchmod(fd.get(), (info.st_mode & 07777) | execute) != 0) return os_error(errno);
  return {};
}

Result<std::vector<std::string>> list_directory(std::string_view path) {
  auto host = host_path(path);
  if (!host) return host.error();
  DIR* dir = ::opendir(host->c_str());
  if (dir == nullptr) return os_error(errno);
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  sort_win_names(names);
  return names;
}

Result<SharedLogFile> SharedLogFile::open(std::string_view path) {
  auto host = host_path(path);
  if (!host) return host.error();
  Fd fd(::open(host->c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | kNoLink, kFileMode));
  if (fd.get() < 0) return os_error(errno);
  return SharedLogFile(std::move(fd));
}

bool SharedLogFile::try_take_turn() {
  for (;;) {
    if (::flock(handle_.get(), LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EINTR) return false;
  }
}

namespace {

// The cut lock's byte, beside the Windows turn's 0x7FFFFFFF'FFFFFFFE: past any real size.
constexpr off_t kCutLockByte = static_cast<off_t>(0x7FFF'FFFF'FFFF'FFFDull);

// An open-file-description lock of TYPE on the cut lock's byte: held by this open alone (unlike a process's
// POSIX lock, which every open of the process shares and any close of the file drops), and independent of
// the turn's flock. F_OFD_SETLK never waits.
bool set_cut_lock(int fd, short type) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = kCutLockByte;
  range.l_len = 1;
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLK, &range) == 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

bool SharedLogFile::try_take_cut_lock() { return set_cut_lock(handle_.get(), F_WRLCK); }

void SharedLogFile::release_cut_lock() { (void)set_cut_lock(handle_.get(), F_UNLCK); }

Result<std::uint64_t> SharedLogFile::size() {
  struct stat info {};
  if (::fstat(handle_.get(), &info) != 0) return os_error(errno);
  return static_cast<std::uint64_t>(info.st_size);
}

namespace {

// What a log's copy holds in memory at a time.
constexpr std::size_t kCopyPiece = 64 * 1024;

// Up to BUFFER's size from OFFSET; fewer only at the end.
Result<std::size_t> read_piece(int fd, std::string& buffer, std::uint64_t offset) {
  std::size_t length = 0;
  while (length < buffer.size()) {
    const ssize_t n =
        ::pread(fd, buffer.data() + length, buffer.size() - length, static_cast<off_t>(offset + length));
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    if (n == 0) break;
    length += static_cast<std::size_t>(n);
  }
  return length;
}

// Where the first line feed in [FROM, END) lies, if any.
Result<std::optional<std::uint64_t>> find_line_feed(int fd, std::string& buffer, std::uint64_t from,
                                                    std::uint64_t end) {
  while (from < end) {
    auto got = read_piece(fd, buffer, from);
    if (!got) return got.error();
    if (*got == 0) break;
    const std::size_t usable = static_cast<std::size_t>(std::min<std::uint64_t>(*got, end - from));
    const std::size_t at = std::string_view(buffer.data(), usable).find('\n');
    if (at != std::string_view::npos) return std::optional<std::uint64_t>(from + at);
    from += usable;
  }
  return std::optional<std::uint64_t>();
}

}  // namespace

Status SharedLogFile::copy_tail_to(std::string_view path, std::uint64_t max_bytes) {
  auto size = this->size();
  if (!size) return size.error();
  std::string buffer(kCopyPiece, '\0');
  std::uint64_t from = 0;
  if (*size > max_bytes) {
    // The search starts at the last byte left out: when that ends a line, the copy starts with the next one.
    from = *size - max_bytes;
    auto line_feed = find_line_feed(handle_.get(), buffer, from - 1, *size);
    if (!line_feed) return line_feed.error();
    if (*line_feed) from = **line_feed + 1;
  }
  auto host = host_path(path);
  if (!host) return host.error();
  // Only the steps the rights on the older file allow on Windows: written from the start, then cut after it.
  Fd out(::open(host->c_str(), O_WRONLY | O_CLOEXEC | kNoLink));
  if (out.get() < 0) return os_error(errno);
  std::uint64_t written_length = 0;
  // Only up to the size seen, so the copy stays within MAX_BYTES however the file grows meanwhile.
  while (from < *size) {
    auto got = read_piece(handle_.get(), buffer, from);
    if (!got) return got.error();
    if (*got == 0) break;
    const std::size_t usable = static_cast<std::size_t>(std::min<std::uint64_t>(*got, *size - from));
    if (auto written = write_all(out.get(), std::string_view(buffer.data(), usable)); !written)
      return written;
    from += usable;
    written_length += usable;
  }
  if (::ftruncate(out.get(), static_cast<off_t>(written_length)) != 0) return os_error(errno);
  if (::close(out.release()) != 0) return os_error(errno);
  return {};
}

Status SharedLogFile::truncate_to_empty() {
  if (::ftruncate(handle_.get(), 0) != 0) return os_error(errno);
  return {};
}

Status SharedLogFile::append(std::string_view data) { return write_all(handle_.get(), data); }

Result<HeldFile> HeldFile::open(std::string_view path) {
  auto host = host_path(path);
  if (!host) return host.error();
  Fd fd(::open(host->c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | kNoLink, kFileMode));
  if (fd.get() < 0) return os_error(errno);
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return win_error(kErrorSharingViolation);
    return os_error(errno);
  }
  return HeldFile(std::move(fd));
}

Result<text::ByteBuffer> HeldFile::read_all() {
  if (!is_open()) return os_error(EBADF);
  return read_from_start(handle_.get());
}

Result<std::uint64_t> HeldFile::size() {
  if (!is_open()) return os_error(EBADF);
  struct stat info {};
  if (::fstat(handle_.get(), &info) != 0) return os_error(errno);
  return static_cast<std::uint64_t>(info.st_size);
}

Status HeldFile::append_durably(std::string_view data) {
  if (!is_open()) return os_error(EBADF);
  if (auto written = write_all(handle_.get(), data); !written) return written;
  if (::fdatasync(handle_.get()) != 0) return os_error(errno);
  return {};
}

Status HeldFile::truncate(std::uint64_t length) {
  if (!is_open()) return os_error(EBADF);
  if (::ftruncate(handle_.get(), static_cast<off_t>(length)) != 0) return os_error(errno);
  if (::fdatasync(handle_.get()) != 0) return os_error(errno);
  return {};
}

}  // namespace vantoro::platform
