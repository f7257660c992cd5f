#include "testing/backend_standin.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

extern char** environ;

namespace vantoro::testing {
namespace {

namespace fs = std::filesystem;

// Debian's Node.js, as the bridge's browser test finds it.
constexpr const char* kNode = "/usr/bin/node";
// How long reap waits for the child to end, both before the SIGKILL and after it.
constexpr auto kEndLimit = std::chrono::seconds(5);
constexpr auto kEndPoll = std::chrono::milliseconds(10);
// Total time allowed for each control call through the HTTP client.
constexpr auto kControlTimeout = std::chrono::seconds(20);

const fs::path kPackage = VANTORO_BACKEND_STANDIN_DIR;

Error errno_error(const char* what) { return make_error(std::string(what) + ": " + std::strerror(errno)); }

// Waits for the child to end for up to LIMIT; true when it has.
bool reap(int pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    // done is 0 while the child still runs; ECHILD means there is no such child left to wait for,
    // such as one already reaped, and that counts as ended.
    if (done == pid || (done < 0 && errno == ECHILD)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kEndPoll);
  }
}

// Reads up to the first line end within LIMIT.
Result<std::string> read_line(int fd, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string text;
  char buffer[4096];
  for (;;) {
    // A line already buffered is returned before any new read; bytes after the first newline are
    // dropped.
    const auto end = text.find('\n');
    if (end != std::string::npos) return text.substr(0, end);
    // The time left is recomputed on every turn, so interrupted polls and partial reads never
    // stretch the limit.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return make_error("no ready line within the limit");
    pollfd waiting{fd, POLLIN, 0};
    if (::poll(&waiting, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return errno_error("poll");
    // A poll timeout or EINTR leaves revents at 0 and goes round to the deadline check; POLLHUP is
    // taken so that a closed pipe reaches read, which then gives 0.
    if ((waiting.revents & (POLLIN | POLLHUP)) == 0) continue;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return make_error("it ended before it was ready");
    if (n < 0 && errno != EINTR) return errno_error("read");
    if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
  }
}

// Only a number member of Unsigned kind passes; a missing member, another type or another number
// kind is an error.
Result<std::uint64_t> count_member(const json::Value& value, std::string_view key) {
  const json::Value* member = value.find(key);
  if (member == nullptr || member->as_number() == nullptr ||
      member->as_number()->kind() != json::Number::Kind::Unsigned) {
    return make_error("no count member " + std::string(key));
  }
  return member->as_number()->as_unsigned();
}

Result<std::string> string_member(const json::Value& value, std::string_view key) {
  const json::Value* member = value.find(key);
  if (member == nullptr || member->as_string() == nullptr)
    return make_error("no text member " + std::string(key));
  return *member->as_string();
}

}  // namespace

Result<std::unique_ptr<BackendStandIn>> BackendStandIn::start(const Options& options) {
  if (!fs::exists(kNode)) return make_error(std::string("no Node.js at ") + kNode);
  if (!fs::exists(kPackage / "node_modules" / "ws")) {
    return make_error("run npm ci in src/testing/backend-standin (scripts/test.sh does)");
  }
  // argv below points into these strings, so args must stay alive until posix_spawn returns.
  std::vector<std::string> args{kNode, (kPackage / "main.mjs").string()};
  if (!options.publishable_key.empty())
    args.insert(args.end(), {"--publishable-key", options.publishable_key});
  if (options.access_token_seconds) {
    args.insert(args.end(), {"--access-token-seconds", std::to_string(*options.access_token_seconds)});
  }
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // A program that stops reading must not end the test with a signal.
  ::signal(SIGPIPE, SIG_IGN);
  // input carries the parent's writes to the child's standard input, and output carries the
  // child's standard output back to the parent.
  int input[2], output[2];
  // O_CLOEXEC keeps the parent's ends out of the child, because dup2 onto 0 and 1 drops the flag
  // only for those copies; once the parent closes input[1], the child sees the end of its input.
  if (::pipe2(input, O_CLOEXEC) != 0) return errno_error("pipe");
  if (::pipe2(output, O_CLOEXEC) != 0) {
    ::close(input[0]);
    ::close(input[1]);
    return errno_error("pipe");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  pid_t pid = 0;
  // posix_spawn returns its error number instead of setting errno, and the child inherits this
  // process's environment.
  const int spawned = ::posix_spawn(&pid, kNode, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(input[0]);
  ::close(output[1]);
  const Child child{pid, input[1], output[0]};
  // Closing the child's input is the signal to end; the child is reaped, and killed if it outlives
  // kEndLimit, only when a spawn happened, since pid means nothing otherwise.
  auto abandon = [&](const std::string& why) -> Error {
    ::close(child.input_fd);
    ::close(child.output_fd);
    if (spawned == 0 && !reap(pid, kEndLimit)) {
      ::kill(pid, SIGKILL);
      reap(pid, kEndLimit);
    }
    return make_error("backend stand-in: " + why);
  };
  if (spawned != 0) return abandon(std::string("posix_spawn: ") + std::strerror(spawned));

  // The first output line must be the ready announcement, a JSON object with the three text
  // members read below.
  auto line = read_line(child.output_fd, options.ready_limit);
  if (!line) return abandon(line.message());
  auto ready = json::parse(*line);
  if (!ready) return abandon("ready line " + *line + ": " + ready.message());
  auto url = string_member(*ready, "url");
  auto control_url = string_member(*ready, "controlUrl");
  auto key = string_member(*ready, "publishableKey");
  // All three members are required, and the message quotes the whole line.
  if (!url || !control_url || !key) return abandon("ready line without its addresses: " + *line);
  platform::HttpSettings settings;
  settings.total_timeout = kControlTimeout;
  auto http = platform::make_http_client(settings);
  if (!http) return abandon(http.message());
  return std::unique_ptr<BackendStandIn>(
      new BackendStandIn(child, std::move(*url), std::move(*control_url), std::move(*key), std::move(*http)));
}

BackendStandIn::BackendStandIn(Child child, std::string url, std::string control_url,
                               std::string publishable_key, std::unique_ptr<platform::HttpClient> http)
    : child_(child),
      url_(std::move(url)),
      control_url_(std::move(control_url)),
      publishable_key_(std::move(publishable_key)),
      http_(std::move(http)) {}

// Closing input first asks the program to end; output stays open until the child is reaped, so a
// late write never hits a closed pipe.
BackendStandIn::~BackendStandIn() {
  ::close(child_.input_fd);
  if (!reap(child_.pid, kEndLimit)) {
    ::kill(child_.pid, SIGKILL);
    reap(child_.pid, kEndLimit);
  }
  ::close(child_.output_fd);
}

Result<json::Value> BackendStandIn::control(std::string_view method, std::string_view path,
                                            std::string_view body) {
  platform::HttpRequest request;
  request.method = std::string(method);
  // path may carry a query, so "requests?since=3" becomes the control address followed by
  // "/requests?since=3".
  request.url = control_url_ + "/" + std::string(path);
  if (!body.empty()) {
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = std::string(body);
  }
  auto response = http_->send(request);
  if (!response) return make_error("control " + std::string(path) + ": " + response.message());
  // The body is parsed before the status is looked at, so a reply that is not JSON fails with the
  // parse message whatever its status.
  auto reply = json::parse(response->body);
  if (!reply) return make_error("control " + std::string(path) + ": " + reply.message());
  // On a status outside 200-299 the reply's "error" text becomes the message, or the raw body when
  // the reply has none.
  if (response->status < 200 || response->status > 299) {
    auto error = string_member(*reply, "error");
    return make_error("control " + std::string(path) + ": " + (error ? *error : response->body));
  }
  return reply;
}

Result<json::Value> BackendStandIn::seed(std::string_view seed_document) {
  return control("POST", "seed", seed_document);
}

// Scans the seed reply's students for a matching "key"; the first match decides, and a match
// without a "session" gives the not-found error.
Result<std::string> BackendStandIn::access_token(const json::Value& seeded, std::string_view key) {
  const json::Value* students = seeded.find("students");
  if (students == nullptr || students->as_array() == nullptr) return make_error("not a seed reply");
  for (const json::Value& student : *students->as_array()) {
    const json::Value* given = student.find("key");
    if (given == nullptr || given->as_string() == nullptr || *given->as_string() != key) continue;
    const json::Value* session = student.find("session");
    if (session == nullptr) break;
    return string_member(*session, "access_token");
  }
  return make_error("no seeded student " + std::string(key));
}

Result<std::string> BackendStandIn::id_of(const json::Value& seeded, std::string_view key) {
  const json::Value* ids = seeded.find("ids");
  // The keys are the seed document's own keys, such as "class" or "rule".
  if (ids == nullptr) return make_error("not a seed reply");
  return string_member(*ids, key);
}

Result<json::Value> BackendStandIn::teacher(std::string_view action, std::string_view body) {
  return control("POST", "teacher/" + std::string(action), body);
}

Result<std::uint64_t> BackendStandIn::script(std::string_view script_document) {
  auto reply = control("POST", "script", script_document);
  if (!reply) return reply.error();
  return count_member(*reply, "id");
}

Result<std::uint64_t> BackendStandIn::release(std::string_view hold) {
  std::string body = "{}";
  // With hold "plan" the body is {"hold":"plan"}; an empty hold keeps the bare "{}".
  if (!hold.empty()) body = json::to_string(json::Value(json::Object{{"hold", json::Value(hold)}}));
  auto reply = control("POST", "release", body);
  if (!reply) return reply.error();
  return count_member(*reply, "released");
}

Status BackendStandIn::set_clock_offset(std::chrono::milliseconds offset) {
  auto reply = control("POST", "clock", "{\"offset_ms\":" + std::to_string(offset.count()) + "}");
  if (!reply) return reply.error();
  return {};
}

Result<json::Value> BackendStandIn::requests(std::string_view function, std::uint64_t since) {
  std::string path = "requests?since=" + std::to_string(since);
  // With since 4 and function "get_device_plan" the path is
  // requests?since=4&function=get_device_plan.
  if (!function.empty()) path += "&function=" + std::string(function);
  auto reply = control("GET", path);
  if (!reply) return reply;
  const json::Value* list = reply->find("requests");
  if (list == nullptr) return make_error("no requests in the reply");
  return *list;
}

Result<json::Value> BackendStandIn::devices() { return control("GET", "devices"); }

}  // namespace vantoro::testing
