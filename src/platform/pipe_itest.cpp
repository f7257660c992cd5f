/*
 * Integration tests of named pipes on this machine, each run in a fresh system root so the socket
 * lands in <root>/pipe/. A test makes the server with create_first_instance and clients with
 * connect_pipe. The server's side is then taken either on the same thread, since a client's
 * connect completes before accept is called, or on an std::async thread through serve_one. Other
 * processes come from probe programs installed under Windows paths, or from fork, so the peer's
 * id, image and instance can differ from the test's own. A connection must already be made before
 * try_accept can take it.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <future>

#include "platform/paths.h"
#include "platform/pipe.h"
#include "platform/process.h"
#include "testing/eventually.h"
#include "testing/programs.h"
#include "testing/temp_root.h"

namespace vantoro::platform {
namespace {

using namespace std::chrono_literals;

// The name every test serves; under the TempRoot it maps to <root>/pipe/vantoro_ipc, as the first
// test checks.
constexpr std::string_view kPipe = R"(\\.\pipe\vantoro_ipc)";
// 1 << 20 = 1,048,576 bytes, far above any line sent here, so only the test passing its own limit
// of 1000 ever reaches a limit.
constexpr std::size_t kMaxLine = 1 << 20;

class PipeTest : public ::testing::Test {
 protected:
  // Gives each test its own system root, whose path() the socket paths are compared against.
  testing::TempRoot root;
};

// One server-side exchange on a thread: read a line, answer REPLY, hand back what was read and who asked.
struct Served {
  std::string line;
  // Stays 0 when accept failed or was interrupted, so a failed serve shows as a mismatch with the
  // client's id, not a crash.
  std::uint32_t peer = 0;
};
// SERVER is captured by reference and must outlive the future; REPLY is copied into the lambda.
// The future's destructor waits for the thread, so a test that stops early still blocks until
// accept returns.
std::future<Served> serve_one(PipeServer& server, std::string reply) {
  return std::async(std::launch::async, [&server, reply] {
    auto connection = server.accept();
    Served served;
    // Both an accept error and an interrupted accept (a success holding nothing) end here with an
    // empty Served.
    if (!connection || !*connection) return served;
    served.peer = (*connection)->peer_process_id();
    // A failed read becomes an empty line, which the caller's comparison then reports.
    served.line = (*connection)->read_line(kMaxLine).value_or("");
    (void)(*connection)->write_all(reply);
    (*connection)->disconnect();
    return served;
  });
}

TEST_F(PipeTest, SocketLivesUnderTheRootAndCarriesOneExchange) {
  auto server = PipeServer::create_first_instance(kPipe);
  ASSERT_TRUE(server) << server.message();
  EXPECT_EQ(*pipe_host_path(kPipe), root.path() + "/pipe/vantoro_ipc");
  auto served = serve_one(*server, "\"Pong\"\n");

  auto client = connect_pipe(kPipe);
  ASSERT_TRUE(client) << client.message();
  // The carriage return comes through on the server's side: read_line stops at the line feed and
  // keeps every byte before it.
  ASSERT_TRUE(client->write_all("\"Ping\"\r\n"));
  EXPECT_EQ(*client->read_line(kMaxLine), "\"Pong\"\n");
  EXPECT_EQ(*client->read_line(kMaxLine), "");  // then the server closes
  // get() waits for the serving thread; the peer id is this process's own because client and
  // server share it.
  const Served got = served.get();
  EXPECT_EQ(got.line, "\"Ping\"\r\n");
  EXPECT_EQ(got.peer, current_process_id());
}

TEST_F(PipeTest, PeerIsTheClientProcessAsTheKernelSawIt) {
  // A separate probe process makes the request, so the peer is not the test itself and has an
  // image of its own.
  const std::string app = testing::install_program(VANTORO_PROBE, R"(C:\Program Files\Vantoro\vantoro.exe)");
  auto server = PipeServer::create_first_instance(kPipe);
  ASSERT_TRUE(server);
  // The image is read on the serving thread while the client is still connected and handed over
  // through a promise; a failed open passes its error message instead, so the comparison shows
  // why.
  std::promise<std::string> image;
  auto served = std::async(std::launch::async, [&] {
    auto connection = server->accept();
    Served s;
    s.peer = (*connection)->peer_process_id();
    auto process = Process::open(s.peer);
    image.set_value(process ? process->image_path().value_or("?") : process.message());
    s.line = *(*connection)->read_line(kMaxLine);
    (void)(*connection)->write_all("\"Pong\"\n");
    return s;
  });
  // run_program blocks until the probe ends, which needs the server's reply; argument 0 is the
  // program's own path.
  auto run = run_program(app, {app, "request", std::string(kPipe), "\"Ping\""});
  ASSERT_TRUE(run);
  EXPECT_EQ(run->output, "\"Pong\"\n");
  EXPECT_EQ(image.get_future().get(), R"(C:\Program Files\Vantoro\vantoro.exe)");
  EXPECT_NE(served.get().peer, current_process_id());
}

TEST_F(PipeTest, FirstInstanceFailsWhileAnotherServerLivesAndReplacesAStaleOne) {
  auto first = PipeServer::create_first_instance(kPipe);
  ASSERT_TRUE(first);
  auto second = PipeServer::create_first_instance(kPipe);
  ASSERT_FALSE(second);
  // The OS error text followed by its number, as os_error forms it.
  EXPECT_EQ(second.message(), "Address already in use (os error 98)");
  // Assigning an error destroys the held PipeServer, which gives up the name.
  first = make_error("released");  // the first server ends in order
  // This server is a temporary, destroyed at the end of the statement, so the name is free again
  // for the probe below.
  EXPECT_TRUE(PipeServer::create_first_instance(kPipe));

  // Another process serves the name and is then killed: its socket file stays behind and is taken over.
  const std::string other = testing::install_program(VANTORO_PROBE, R"(C:\other\server.exe)");
  auto pid = start_program(other, {other, "serve", std::string(kPipe)});
  ASSERT_TRUE(pid);
  // The probe needs time to start; eventually retries the connect until it succeeds.
  ASSERT_TRUE(testing::eventually([] { return connect_pipe(kPipe).ok(); }));
  // The name is held although its server runs in another process.
  EXPECT_FALSE(PipeServer::create_first_instance(kPipe));
  auto echo = connect_pipe(kPipe);
  ASSERT_TRUE(echo);
  ASSERT_TRUE(echo->write_all("hi\n"));
  EXPECT_EQ(*echo->read_line(kMaxLine), "echo:hi\n");
  // terminate ends the probe by SIGKILL, so it cannot remove its socket; wait_for_child reaps it.
  ASSERT_TRUE(Process::open(*pid)->terminate(1));
  (void)wait_for_child(*pid);
  // The socket file is still there, so the create below succeeds by replacing a stale socket, not
  // by finding the name free.
  EXPECT_EQ(::access((root.path() + "/pipe/vantoro_ipc").c_str(), F_OK), 0);
  EXPECT_TRUE(PipeServer::create_first_instance(kPipe));
}

TEST_F(PipeTest, ALiveSocketWithoutTheLockStillHoldsTheName) {
  // The folder is made by hand because no server has run in this fresh root yet.
  ASSERT_EQ(::mkdir((root.path() + "/pipe").c_str(), 0755), 0);
  const std::string path = root.path() + "/pipe/vantoro_ipc";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(fd, 1), 0);
  // A socket that still listens holds the name, whoever bound it.
  EXPECT_FALSE(PipeServer::create_first_instance(kPipe));
  ::close(fd);  // bound but closed: stale
  // The file remains but nothing listens on it any more, so it is replaced.
  EXPECT_TRUE(PipeServer::create_first_instance(kPipe));
}

TEST_F(PipeTest, AServerThatClosesWithoutReadingEverythingEndsTheStream) {
  auto server = PipeServer::create_first_instance(kPipe);
  ASSERT_TRUE(server);
  auto client = connect_pipe(kPipe);
  auto connection = server->accept();
  // 1000 bytes the server never reads; read_some promises 0 even for such a broken pipe, not an
  // error.
  ASSERT_TRUE(client->write_all(std::string(1000, 'x')));
  (*connection)->disconnect();  // nothing read
  char buffer[16];
  auto got = client->read_some(buffer);
  ASSERT_TRUE(got) << got.message();
  EXPECT_EQ(*got, 0u);
}

TEST_F(PipeTest, InterruptEndsTheWaitingAcceptAndEveryLaterOne) {
  auto server = PipeServer::create_first_instance(kPipe);
  ASSERT_TRUE(server);
  // accept runs on another thread so interrupt() can come while it waits; interrupt coming first
  // also makes accept return nothing, so the test holds either way.
  auto waiting = std::async(std::launch::async, [&] { return server->accept(); });
  server->interrupt();
  auto result = waiting.get();
  // An interrupted accept is a success that holds no connection.
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->has_value());
  auto again = server->accept();
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->has_value());
}

TEST_F(PipeTest, LinesAreBoundedInSizeAndSilenceAndEndAtTheFirstLineFeed) {
  auto server = PipeServer::create_first_instance(kPipe);
  ASSERT_TRUE(server);
  // Connects a fresh client, has it send SENT and optionally close, and returns what the server's
  // read_line gave for limit MAX and TIMEOUT.
  auto exchange = [&](std::string_view sent, bool close_after, std::size_t max, ReadTimeout timeout) {
    auto client = connect_pipe(kPipe);
    auto connection = server->accept();
    (void)client->write_all(sent);
    // Closing lets read_line end at the end of the stream when no line feed comes.
    if (close_after) client->disconnect();
    auto line = (*connection)->read_line(max, timeout);
    (void)(*connection)->write_all("reply\n");
    (*connection)->disconnect();
    if (!close_after) {
      // The reply arrives even though the server left a second line unread.
      EXPECT_EQ(client->read_line(kMaxLine).value_or("lost"), "reply\n") << sent;
    }
    return line;
  };
  // Only the first line comes back; "two\n" stays unread.
  EXPECT_EQ(*exchange("one\ntwo\n", false, kMaxLine, std::nullopt), "one\n");
  EXPECT_EQ(*exchange("no line end", true, kMaxLine, std::nullopt), "no line end");
  EXPECT_EQ(*exchange("", true, kMaxLine, std::nullopt), "");
  // 20,000 bytes pass the 1 MiB limit whole but break the 1000-byte limit below.
  const std::string big(20'000, 'x');
  EXPECT_EQ(*exchange(big + "\n", false, kMaxLine, std::nullopt), big + "\n");
  // read_line's own message for a line beyond MAX_BYTES, not an os_error.
  EXPECT_EQ(exchange(big + "\n", false, 1000, std::nullopt).message(), "Zeile zu lang");
  // No line feed and the client stays connected, so after 50 ms the read fails with the system's
  // time-out error.
  EXPECT_EQ(exchange("silent", false, kMaxLine, 50ms).message(), "Connection timed out (os error 110)");
}

// The server's side knows the process that connected as itself while it runs: one instance for all of its
// connections, another for another process; none once it has ended, whether before the server took its
// connection or after (its id may name another process by then, whose image and token a check would read). A
// client's side knows only the id, and no image.
TEST_F(PipeTest, PeerProcessIsTheClientAsItselfWhileItRuns) {
  auto server = PipeServer::create_first_instance(kPipe);
  ASSERT_TRUE(server);
  auto client = connect_pipe(kPipe);
  auto again = connect_pipe(kPipe);
  ASSERT_TRUE(client && again);
  // Both connects already completed, so try_accept takes them without waiting, in the order they
  // were made.
  auto taken = server->try_accept();
  auto taken_again = server->try_accept();
  ASSERT_TRUE(taken && *taken && taken_again && *taken_again);
  const PeerProcess self = (*taken)->peer_process();
  EXPECT_EQ(self.pid, current_process_id());
  EXPECT_TRUE(self.instance);
  // Two connections of one running process share one instance.
  EXPECT_EQ((*taken_again)->peer_process(), self);
  // A client's side knows only the id, never an instance.
  EXPECT_EQ(client->peer_process(), (PeerProcess{current_process_id(), std::nullopt}));
  const auto image = (*taken)->peer_image_path();
  ASSERT_TRUE(image) << image.message();
  EXPECT_EQ(*image, current_executable_path().value_or("?"));
  EXPECT_FALSE(client->peer_image_path());

  // A child that connects, then waits until it is let go.
  int let_go[2];
  // The child stays connected until the parent closes the write end; its read then returns at end
  // of file.
  ASSERT_EQ(::pipe(let_go), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(let_go[1]);
    auto connection = connect_pipe(kPipe);
    char byte = 0;
    (void)!::read(let_go[0], &byte, 1);
    ::_exit(connection.ok() ? 0 : 1);
  }
  ::close(let_go[0]);
  auto from_child = server->accept();
  ASSERT_TRUE(from_child && *from_child);
  const PeerProcess running = (*from_child)->peer_process();
  EXPECT_EQ(running.pid, static_cast<std::uint32_t>(child));
  EXPECT_TRUE(running.instance);
  // Another process gets another instance.
  EXPECT_NE(running.instance, self.instance);
  ::close(let_go[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Reaped by waitpid, the child no longer runs, so its instance is gone although its connection
  // was taken while it ran.
  EXPECT_EQ((*from_child)->peer_process(), (PeerProcess{static_cast<std::uint32_t>(child), std::nullopt}))
      << "ended after its connection was taken";

  const pid_t ended = ::fork();
  ASSERT_GE(ended, 0);
  // This child connects and exits before the server takes its connection.
  if (ended == 0) ::_exit(connect_pipe(kPipe).ok() ? 0 : 1);
  ASSERT_EQ(::waitpid(ended, &status, 0), ended);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The connection waited unaccepted; when taken, its process has already ended, so no instance is
  // given.
  auto late = server->try_accept();
  ASSERT_TRUE(late && *late);
  EXPECT_EQ((*late)->peer_process(), (PeerProcess{static_cast<std::uint32_t>(ended), std::nullopt}))
      << "ended before its connection was taken";
}

}  // namespace
}  // namespace vantoro::platform
