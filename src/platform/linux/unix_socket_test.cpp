/*
 * Tests peer_credentials and read_line_within on a connected socket pair. They check that the
 * credentials are the caller's own, or the defaults for a descriptor that is not a socket. They
 * also check that the read limit counts for a whole line, not for each read.
 */
#include "platform/linux/unix_socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/linux/fd.h"
#include "platform/os_error.h"

namespace vantoro::platform::linux_impl {
namespace {

using namespace std::chrono_literals;

// Both ends of a socketpair can read and write; the names reader and writer only tell which end
// each test uses.
struct SocketPair {
  SocketPair() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    reader = Fd(fds[0]);
    writer = Fd(fds[1]);
  }
  Fd reader;
  Fd writer;
};

TEST(PeerCredentials, AreTheCallersOwnAndNobodysWhenUnreadable) {
  SocketPair pair;
  const PeerCredentials own = peer_credentials(pair.reader.get());
  EXPECT_EQ(own.uid, ::geteuid());
  EXPECT_EQ(own.pid, static_cast<std::uint32_t>(::getpid()));

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  Fd read_end(fds[0]), write_end(fds[1]);
  // A pipe end is not a socket, so reading SO_PEERCRED fails and the defaults come back.
  const PeerCredentials unreadable = peer_credentials(read_end.get());
  EXPECT_EQ(unreadable.uid, kUnknownUid);
  EXPECT_EQ(unreadable.pid, 0u);
}

TEST(ReadLineWithin, ReturnsALineThatArrivesInTime) {
  SocketPair pair;
  ASSERT_TRUE(send_all(pair.writer.get(), "1 0 0 0 -\n"));
  auto line = read_line_within(pair.reader.get(), 512, 1s);
  ASSERT_TRUE(line) << line.message();
  EXPECT_EQ(*line, "1 0 0 0 -\n");
}

// A caller that sends a byte now and then never lets a single read wait long, yet holds its reader for good
// unless the limit counts for the whole line.
TEST(ReadLineWithin, ALineTricklingInPastTheLimitTimesOut) {
  SocketPair pair;
  std::atomic<bool> stop = false;
  // Sends one byte every 10 ms for up to 200 bytes, about two seconds, far past the 50 ms limit.
  // No single read ever waits more than about 10 ms.
  std::thread trickle([&] {
    for (int sent = 0; sent < 200 && !stop; ++sent) {
      if (::send(pair.writer.get(), "1", 1, MSG_NOSIGNAL) != 1) return;
      std::this_thread::sleep_for(10ms);
    }
    (void)::send(pair.writer.get(), "\n", 1, MSG_NOSIGNAL);
  });
  auto line = read_line_within(pair.reader.get(), 512, 50ms);
  // Stopping the sender lets join return soon instead of after all 200 bytes.
  stop = true;
  trickle.join();
  ASSERT_FALSE(line) << *line;
  EXPECT_EQ(line.error(), os_error(ETIMEDOUT));
}

}  // namespace
}  // namespace vantoro::platform::linux_impl
