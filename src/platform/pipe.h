#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/native_handle.h"
#include "shared/result.h"

// Named pipes (\\.\pipe\<name>). On this machine a pipe is a Unix-domain stream socket at <root>/pipe/<name>;
// one listening socket stands for all of the server's instances, and the client's process id comes from the
// kernel.
namespace vantoro::platform {

// Without a time-out a read waits as long as it takes.
using ReadTimeout = std::optional<std::chrono::milliseconds>;

// The process at the other end of a connection as one process, told apart from any other process that has or
// had the same id.
struct PeerProcess {
  std::uint32_t pid = 0;
  // What tells this process apart from the others of its id, good only for comparing within one server: its
  // creation time on Windows (GetProcessTimes); here the inode number of its pidfd, which the kernel gives
  // each process once per boot (pidfs, Linux 6.9), or where pidfds have no inode of their own its start time
  // in /proc/<pid>/stat. None when the process has ended (its id may name another process by then).
  std::optional<std::uint64_t> instance;
  bool operator==(const PeerProcess&) const = default;
};

// One connected end: the server's side of an accepted client, or a client's side.
class PipeConnection {
 public:
  PipeConnection(PipeConnection&&) noexcept = default;
  PipeConnection& operator=(PipeConnection&&) noexcept = default;
  ~PipeConnection();

  // Reads what is there, up to BUFFER's size; 0 means the other end has closed (also when it closed without
  // reading what this end sent, a broken pipe). A time-out is an error.
  Result<std::size_t> read_some(std::span<char> buffer, ReadTimeout timeout = std::nullopt);
  // Reads up to and including the first line feed, or to the end of the stream when none comes. Fails when
  // the line grows beyond MAX_BYTES or the other end stays silent for TIMEOUT. Bytes after the line feed are
  // dropped.
  Result<std::string> read_line(std::size_t max_bytes, ReadTimeout timeout = std::nullopt);
  // Reads what is there now without waiting: the number of bytes read (0: the other end has closed), or
  // nothing when no byte has arrived yet.
  Result<std::optional<std::size_t>> read_available(std::span<char> buffer);
  // Writes every byte of DATA; with a time-out, fails when the other end has not taken them all by then.
  Status write_all(std::string_view data, ReadTimeout timeout = std::nullopt);
  // Ends the exchange: the other end reads the end of the stream (DisconnectNamedPipe).
  void disconnect();

  // The process at the other end, as the kernel saw it connect (GetNamedPipeClientProcessId).
  std::uint32_t peer_process_id() const { return peer_.pid; }
  // On the server's side: that process as one process, while it still runs as this is asked. The server holds
  // it from the accept on: on Windows GetNamedPipeClientProcessId, then OpenProcess on that id with
  // PROCESS_QUERY_LIMITED_INFORMATION and SYNCHRONIZE (the wait below needs the latter), a handle kept with
  // the connection, and GetProcessTimes; here the kernel's pidfd of the very process that connected
  // (SO_PEERPIDFD; on kernels before 6.5 a pidfd opened on its id, as OpenProcess is), or the one the server
  // kept from an earlier connection of the process with that id while it still runs (connections are taken in
  // the order they were made, so that is the same process). The instance is there
  // only while that handle says the process runs (WaitForSingleObject(process, 0) times out; the pidfd is not
  // readable). An id names one running process at a time, so whatever was read of the process by its id after
  // the accept and before this call (its image) was read of this very process when the
  // instance is there. A client's side has no instance.
  PeerProcess peer_process() const;
  // On the server's side: the full path of the image that process runs, in Windows form, read through what
  // the server holds of it (QueryFullProcessImageNameW on the kept handle); here /proc/<pid>/exe, read by its
  // id, so like anything read by the id it is the client's only when peer_process(), asked afterwards, has an
  // instance. Saves the peer check a handle of its own. The image is the one the process runs as it is read:
  // a process keeps its id, its pidfd and its instance across exec, so one that connects (and perhaps sends
  // its request) and then execs the desktop app's image is taken for the app, as on Windows a process that
  // starts the app's image with a library of its own is. An image tells which program file a process runs
  // now, not whose code wrote the request.
  Result<std::string> peer_image_path() const;
  // On the server's side: the string SID of the user the client connected as, without a look at its process.
  // On Windows the user of the client's token: ImpersonateNamedPipeClient on the connection, OpenThreadToken
  // and GetTokenInformation(TokenUser), then RevertToSelf; here the effective uid the kernel recorded when
  // the client connected (SO_PEERCRED), held from the accept on (platform/process.h: sid_for_uid). Fails on a
  // client's side, and when the kernel gave none.
  Result<std::string> peer_user_sid() const;

 private:
  friend class PipeServer;
  friend class PipeWaitSet;
  friend Result<PipeConnection> connect_pipe(std::string_view);
  PipeConnection(NativeHandle fd, PeerProcess peer, std::optional<std::uint32_t> peer_uid,
                 std::shared_ptr<const NativeHandle> peer_handle)
      : fd_(std::move(fd)), peer_(peer), peer_uid_(peer_uid), peer_handle_(std::move(peer_handle)) {}

  NativeHandle fd_;
  PeerProcess peer_;
  // The user the client connected as, as the kernel recorded it (Windows asks the connection instead).
  std::optional<std::uint32_t> peer_uid_;
  // The process that connected, held from the accept on (the server may hold it on for the process's next
  // connections); none on a client's side.
  std::shared_ptr<const NativeHandle> peer_handle_;
};

// The server side of a pipe name.
class PipeServer {
 public:
  PipeServer(PipeServer&&) noexcept;
  PipeServer& operator=(PipeServer&&) noexcept;
  ~PipeServer();

  // Creates the pipe's first instance (FILE_FLAG_FIRST_PIPE_INSTANCE): fails while another server holds the
  // name; a socket left behind by a server that has ended is replaced. Every authenticated user may connect.
  static Result<PipeServer> create_first_instance(std::string_view pipe_name);

  // Waits for the next client. Nothing when interrupt() was called (also before the wait began).
  Result<std::optional<PipeConnection>> accept();
  // Takes the next client if one is waiting, without waiting; nothing when none is.
  Result<std::optional<PipeConnection>> try_accept();
  // Makes the current and every later accept() return nothing; safe from any thread.
  void interrupt();
  bool interrupted() const;

 private:
  friend class PipeWaitSet;
  struct State;
  explicit PipeServer(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Waits on many pipe ends at once (overlapped I/O with one wait on Windows, one epoll set here): a server's
// next client and the requests arriving on accepted connections. Each end is added with a key of the caller's
// that the wait reports.
class PipeWaitSet {
 public:
  PipeWaitSet(PipeWaitSet&&) noexcept;
  PipeWaitSet& operator=(PipeWaitSet&&) noexcept;
  ~PipeWaitSet();

  static Result<PipeWaitSet> create();

  // KEY is reported while a client waits for SERVER, and once SERVER has been interrupted.
  Status add(const PipeServer& server, std::uint64_t key);
  // While held, waiting clients of SERVER are not reported (an interrupt still is).
  Status hold_clients(const PipeServer& server, bool held);
  // KEY is reported while CONNECTION has bytes to read or its other end has closed.
  Status add(const PipeConnection& connection, std::uint64_t key);
  void remove(const PipeConnection& connection);
  // Makes the current or the next wait() return; safe from any thread.
  void wake();

  // Waits up to TIMEOUT (for ever without one) until an end is ready or wake() is called; the keys of the
  // ready ends, none on a time-out or a wake.
  Result<std::vector<std::uint64_t>> wait(ReadTimeout timeout);

 private:
  struct State;
  explicit PipeWaitSet(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Opens the pipe as a client (CreateFileW on the pipe name).
Result<PipeConnection> connect_pipe(std::string_view pipe_name);

}  // namespace vantoro::platform
