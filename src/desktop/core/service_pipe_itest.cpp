// The pipe client over the real pipe: whole lines of any length, the server's identity checked before a byte
// is sent, and no descriptor left behind on any path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "desktop/core/service_pipe.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/winpath.h"
#include "testing/descriptors.h"
#include "testing/fake_service.h"
#include "testing/fake_service_program.h"
#include "testing/temp_root.h"

namespace vantoro::desktop {
namespace {

// The app folder that the service image is expected in, or in its resources subfolder.
constexpr std::string_view kAppFolder = R"(C:\Program Files\Vantoro)";

// The image checks are only seen on a server that does not run as the system account: when the tests run as
// root, the fake service runs as nobody.
std::optional<std::uint32_t> other_user() {
  constexpr std::uint32_t kNobody = 65534;
  // Otherwise the fake runs under the test's own account, which is not the system account either.
  return ::geteuid() == 0 ? std::optional(kNobody) : std::nullopt;
}

std::string reply_or_error(const Result<Reply>& reply) {
  // Folds a reply or its failure into one comparable string: the reply as JSON text, or "error: "
  // and the message.
  return reply.ok() ? json::to_string(*reply) : "error: " + reply.message();
}

// This test program itself as the expected server, for a fake service in this process.
ExpectedServer this_program() {
  const std::string own = platform::current_executable_path().value();
  // Splits this executable's Windows path into folder and file name, so the check accepts exactly
  // this process as the server.
  return {*platform::win_parent(own), std::string(platform::win_file_name(own))};
}

class ServicePipeTest : public ::testing::Test {
 protected:
  std::unique_ptr<testing::FakeServiceProgram> run_fake(std::string install_as,
                                                        std::optional<std::uint32_t> uid = other_user()) {
    // The fake is installed under the given Windows image path. EndSession gets an Error reply,
    // GetSessionStatus gets no answer, and every other request gets Success.
    auto fake = std::make_unique<testing::FakeServiceProgram>(testing::FakeServiceProgram::Options{
        .program_host_exe = VANTORO_FAKE_SERVICE,
        .install_as = std::move(install_as),
        .reply = R"({"Success":"OK"})",
        .replies_by_variant = {{"EndSession",
                                R"({"Error":"Während einer Lektion gelten die Regeln der Lehrperson."})"},
                               {"GetSessionStatus", ""}},
        .uid = uid});
    // A fake that never got ready fails the test here, yet it is still returned and used.
    EXPECT_TRUE(fake->ready());
    return fake;
  }

  Result<Reply> exchange_with(const ExpectedServer& expected,
                              const records::IpcCommand& request = records::command::DeferUpdate{}) {
    ServicePipeOpener opener(expected);
    // Each call makes a new opener and client, so every exchange opens its own connection and
    // checks its server again.
    return pipe_round_trip(PipeClient{opener, platform::system_clock()}, request);
  }

  testing::TempRoot root;
  const ExpectedServer app_folder{std::string(kAppFolder)};
};

TEST_F(ServicePipeTest, RepliesAreReadWholeToTheirLineEnd) {
  std::filesystem::create_directories(root.path() + "/pipe");
  // The service is served in this process, so the expected server is this test program.
  auto fake = testing::FakeService::start(*platform::pipe_host_path(kServicePipeName), "");
  ASSERT_TRUE(fake.ok()) << fake.message();
  const std::string long_text(100'000, 'x');
  struct Row {
    std::string sent;
    std::string read;
  };
  // A long line is read whole, and a reply with no line end is read to the end. Only the first
  // line counts, and a blank line or an empty reply both mean no answer.
  const Row rows[] = {
      {R"({"Success":")" + long_text + "\"}\n", R"({"Success":")" + long_text + "\"}"},
      {R"({"Success":"no line end"})", R"({"Success":"no line end"})"},
      {"\"Pong\"\n{\"Error\":\"second line\"}\n", "\"Pong\""},
      {"   \r\n", "error: " + std::string(kNoAnswer)},
      {"", "error: " + std::string(kNoAnswer)},
  };
  for (const auto& row : rows) {
    (*fake)->set_reply(row.sent);
    EXPECT_EQ(reply_or_error(exchange_with(this_program())), row.read) << row.sent.substr(0, 40);
  }
  // Every exchange sent exactly one request, including those that got no answer.
  EXPECT_EQ((*fake)->requests(), std::vector<std::string>(std::size(rows), "\"DeferUpdate\""));
}

TEST_F(ServicePipeTest, OnlyTheServiceBesideTheAppIsAsked) {
  struct Row {
    std::string server;
    ExpectedServer expected;
    bool accepted;
  };
  // The service image is accepted in the app folder or in its resources subfolder, with the folder
  // compared regardless of case, slash direction and a trailing separator. Another folder, another
  // subfolder or another image name is refused.
  const Row rows[] = {
      {R"(C:\Program Files\Vantoro\vantoro-service.exe)", app_folder, true},
      {R"(C:\Program Files\Vantoro\resources\vantoro-service.exe)", app_folder, true},
      {R"(C:\Program Files\Vantoro\vantoro-service.exe)", {"c:/program files/VANTORO/"}, true},
      {R"(C:\Other\vantoro-service.exe)", app_folder, false},
      {R"(C:\Program Files\Vantoro\tools\vantoro-service.exe)", app_folder, false},
      {R"(C:\Program Files\Vantoro\vantoro-service2.exe)", app_folder, false},
  };
  for (const auto& row : rows) {
    auto fake = run_fake(row.server);
    const std::string got = reply_or_error(exchange_with(row.expected));
    ServicePipeOpener opener(row.expected);
    if (row.accepted) {
      EXPECT_EQ(got, R"({"Success":"OK"})") << row.server;
      EXPECT_EQ(fake->requests(), std::vector<std::string>{"\"DeferUpdate\""}) << row.server;
      EXPECT_TRUE(probe_service_pipe(opener));
    } else {
      // The refusal names the server's own image path after the unreachable prefix.
      EXPECT_EQ(got, "error: " + std::string(kUnreachablePrefix) +
                         "Pipe gehört einem fremden Programm: " + row.server)
          << row.server;
      // A refused server receives nothing at all.
      EXPECT_TRUE(fake->requests().empty()) << row.server;
      EXPECT_FALSE(probe_service_pipe(opener));
    }
  }
}

TEST_F(ServicePipeTest, AServerOfTheSystemAccountIsTrusted) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root runs as the system account";
  // Without a uid the fake runs as root, so any image in any folder is accepted.
  auto fake = run_fake(R"(C:\Elsewhere\any.exe)", std::nullopt);
  EXPECT_EQ(reply_or_error(exchange_with(app_folder)), R"({"Success":"OK"})");
}

TEST_F(ServicePipeTest, NoDescriptorIsLeftOpenOnAnyPath) {
  // One run of each path: a reply, an Error reply, no reply, a refused server, and a probe.
  auto exchanges = [&] {
    (void)exchange_with(app_folder, records::command::DeferUpdate{});       // a reply
    (void)exchange_with(app_folder, records::command::EndSession{});        // an Error reply
    (void)exchange_with(app_folder, records::command::GetSessionStatus{});  // no reply
    (void)exchange_with({R"(C:\Other)"});                                   // refused server
    ServicePipeOpener opener(app_folder);
    (void)probe_service_pipe(opener);
  };
  {
    auto fake = run_fake(R"(C:\Program Files\Vantoro\vantoro-service.exe)");
    exchanges();  // whatever the first use opens for good (sanitizer, system libraries)
    const std::size_t before = testing::open_descriptor_count();
    exchanges();
    EXPECT_EQ(testing::open_descriptor_count(), before);
    // Two rounds of three accepted exchanges make six; the refused exchange and the probe send
    // nothing.
    EXPECT_EQ(fake->requests().size(), 6u);
  }
  // The fake has ended, so this counts descriptors on the path with no server at all.
  const std::size_t before = testing::open_descriptor_count();
  EXPECT_TRUE(exchange_with(app_folder).message().starts_with(kUnreachablePrefix));  // no service
  EXPECT_EQ(testing::open_descriptor_count(), before);
}

}  // namespace
}  // namespace vantoro::desktop
