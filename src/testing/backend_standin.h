#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http.h"
#include "shared/json/json.h"
#include "shared/result.h"
#include "testing/eventually.h"

namespace vantoro::testing {

// The backend stand-in program (src/testing/backend-standin), started with Debian's Node.js for one test or
// test suite and ended when this object goes. Its control API (seeding, the teacher's actions, scripted
// replies, the record) is reached through the platform's HTTP client. Scripted replies answer at once or when
// released, so it works beside a FakeClock.
class BackendStandIn {
 public:
  struct Options {
    std::string publishable_key;  // empty: the program's default, the front end's test key
    std::optional<int> access_token_seconds;
    std::chrono::milliseconds ready_limit = kRealLimit;
  };

  // Fails with the reason when Node.js or the package's node_modules is missing, or the program does not get
  // ready.
  static Result<std::unique_ptr<BackendStandIn>> start(const Options& options);
  static Result<std::unique_ptr<BackendStandIn>> start() { return start(Options{}); }
  ~BackendStandIn();
  BackendStandIn(const BackendStandIn&) = delete;
  BackendStandIn& operator=(const BackendStandIn&) = delete;

  // "http://127.0.0.1:<port>", the base address the service's requests go to.
  const std::string& url() const { return url_; }
  const std::string& publishable_key() const { return publishable_key_; }

  // One control call: METHOD on /__control/PATH with a JSON BODY; the reply document, or the refusal's text.
  Result<json::Value> control(std::string_view method, std::string_view path, std::string_view body = {});

  // Adds students and rows (the seed document as text); the reply holds the ids and a session per student.
  Result<json::Value> seed(std::string_view seed_document);
  // The access token of the seeded student with KEY, from a seed reply: what a RegisterAccount request
  // carries (the stand-in refuses a hand-made token at enroll_device, as the hosted backend would).
  static Result<std::string> access_token(const json::Value& seeded, std::string_view key);
  // The id a seed reply gives for KEY.
  static Result<std::string> id_of(const json::Value& seeded, std::string_view key);

  // A teacher's action ("start-session", "end-session", ...) with its JSON BODY.
  Result<json::Value> teacher(std::string_view action, std::string_view body);
  // Queues scripted replies (the script document as text); gives the script's id.
  Result<std::uint64_t> script(std::string_view script_document);
  // Lets the replies held under HOLD go (all held replies when empty); gives how many.
  Result<std::uint64_t> release(std::string_view hold = {});
  // The stand-in's clock runs OFFSET ahead of real time (behind when negative).
  Status set_clock_offset(std::chrono::milliseconds offset);

  // The requests received, from index SINCE on, of FUNCTION when not empty.
  Result<json::Value> requests(std::string_view function = {}, std::uint64_t since = 0);
  // The enrolled devices with their logbook lines and heartbeats.
  Result<json::Value> devices();

 private:
  struct Child {
    int pid;
    int input_fd;   // its standard input: closing it ends the program
    int output_fd;  // its standard output, kept open so that a late line never breaks the program
  };
  BackendStandIn(Child child, std::string url, std::string control_url, std::string publishable_key,
                 std::unique_ptr<platform::HttpClient> http);

  Child child_;
  std::string url_;
  std::string control_url_;
  std::string publishable_key_;
  std::unique_ptr<platform::HttpClient> http_;
};

}  // namespace vantoro::testing
