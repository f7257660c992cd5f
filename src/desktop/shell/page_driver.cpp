/*
 * A detached thread accepts one connection at a time on a Unix socket and reads newline-ended
 * script bodies. It wraps each body in an async function whose result or throw becomes one JSON
 * object. It posts the run to the main loop, blocks until the web view answers and writes that
 * answer back as a line. Requests on one connection are answered in order.
 */
#include "desktop/shell/page_driver.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <future>
#include <thread>

#include "desktop/shell/main_loop.h"
#include "shared/json/json.h"

namespace vantoro::desktop {
namespace {

// undefined becomes null so that ok is always present. A thrown Error is reduced to its text under
// "error", and other thrown values are passed on as they are.
std::string wrapped(const std::string& body) {
  return "try { const value = await (async () => {\n" + body +
         "\n})(); return {ok: value === undefined ? null : value}; } catch (fault) { return {rejected: fault "
         "instanceof Error ? {error: String(fault)} : fault === undefined ? null : fault}; }";
}

// The promise lives on this stack while the posted work refers to it; answer.get() blocks until
// the callback has set it. A failure of the run itself becomes a rejected error line, so every
// request gets an answer.
std::string run_in_page(WebView& view, const std::string& body) {
  std::promise<std::string> answered;
  auto answer = answered.get_future();
  post_to_main_loop([&view, &answered, script = wrapped(body)] {
    view.run_async_function(script, [&answered](Result<std::string> result) {
      answered.set_value(
          result.ok() ? *result : "{\"rejected\":{\"error\":" + json::to_string(result.message()) + "}}");
    });
  });
  return answer.get();
}

// A write may take fewer bytes than asked, so the rest is written in further rounds; zero or an
// error ends the attempt.
bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Bytes after the last newline stay pending: reading "return 1\nret" runs "return 1" and keeps
// "ret" for the next read. A failed write or end of input closes the connection.
void serve(int listener, WebView* view) {
  for (;;) {
    const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    std::string pending;
    char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(connection, buffer, sizeof buffer);
      if (got <= 0) break;
      pending.append(buffer, static_cast<std::size_t>(got));
      std::size_t end;
      bool open = true;
      while (open && (end = pending.find('\n')) != std::string::npos) {
        const std::string body = pending.substr(0, end);
        pending.erase(0, end + 1);
        open = write_all(connection, run_in_page(*view, body) + "\n");
      }
      if (!open) break;
    }
    ::close(connection);
  }
}

}  // namespace

void start_page_driver(const std::string& socket_path, WebView& view) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path needs room for the path and its terminating zero, so a path as long as the field is
  // refused.
  if (socket_path.size() >= sizeof address.sun_path) {
    std::fprintf(stderr, "[driver] Pfad zu lang: %s\n", socket_path.c_str());
    return;
  }
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ::unlink(socket_path.c_str());
  // Any old socket file at the path has just been removed. The umask is 0077 during bind, so the
  // new socket file is created owner-only, and the old mask is put back at once.
  const mode_t old_mask = ::umask(0077);
  const bool bound = ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::umask(old_mask);
  if (!bound || ::listen(listener, 4) != 0) {
    std::fprintf(stderr, "[driver] %s: %s\n", socket_path.c_str(), std::strerror(errno));
    ::close(listener);
    return;
  }
  // The thread is detached and keeps a pointer to the view for the rest of the process.
  std::thread(serve, listener, &view).detach();
}

}  // namespace vantoro::desktop
