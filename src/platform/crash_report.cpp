/*
 * Parses a crash-report DSN and queues and sends Sentry-protocol events over an injected
 * HttpClient. The constructor parses the DSN once; sending() is true only when that parse
 * succeeded and an HTTP client was given, and each capture or flush checks it first.
 * capture_message applies the sample rate, builds one envelope with envelope_for and queues it.
 * flush, which the destructor also runs, posts each queued envelope. One mutex guards both the
 * breadcrumb ring and the queue, so the reporter can be shared between threads.
 */
#include "platform/crash_report.h"

#include <chrono>
#include <cstdio>

#include "platform/random.h"
#include "shared/json/json.h"
#include "shared/text/hex.h"

namespace vantoro::platform {

namespace {

constexpr std::string_view kSentryVersion = "7";
constexpr std::string_view kClientName = "vantoro-native/0.2.0";
constexpr std::size_t kEventIdBytes = 16;
// 2^24 is the number of values three random bytes can take, so a draw divided by it always lies in
// [0, 1).
constexpr std::uint64_t kSampleScale = 1u << 24;

// A double keeps the fraction of a second that the event timestamp carries.
double unix_seconds_now() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

std::string CrashReportDsn::envelope_url() const {
  return scheme + "://" + host + "/api/" + project + "/envelope/";
}

Result<CrashReportDsn> parse_dsn(std::string_view dsn) {
  const Error bad = make_error("Ungültige Crash-Report-Adresse");
  CrashReportDsn out;
  const std::size_t scheme_end = dsn.find("://");
  if (scheme_end == std::string_view::npos) return bad;
  out.scheme = std::string(dsn.substr(0, scheme_end));
  if (out.scheme != "https" && out.scheme != "http") return bad;
  std::string_view rest = dsn.substr(scheme_end + 3);
  const std::size_t at = rest.find('@');
  const std::size_t slash = rest.rfind('/');
  // A last slash before the '@' means there is no project after the host.
  if (at == std::string_view::npos || slash == std::string_view::npos || slash < at) return bad;
  out.public_key = std::string(rest.substr(0, at));
  const std::size_t colon = out.public_key.find(':');  // a legacy secret after the key is dropped
  if (colon != std::string::npos) out.public_key.resize(colon);
  out.host = std::string(rest.substr(at + 1, slash - at - 1));
  out.project = std::string(rest.substr(slash + 1));
  // The project must be non-empty and all digits, so "x1" and a trailing "/" are refused.
  if (out.public_key.empty() || out.host.empty() || out.project.empty() ||
      out.project.find_first_not_of("0123456789") != std::string::npos) {
    return bad;
  }
  return out;
}

CrashReporter::CrashReporter(CrashReportSettings settings, std::unique_ptr<HttpClient> http)
    : settings_(std::move(settings)), http_(std::move(http)) {
  // A DSN that fails to parse leaves dsn_ empty, so the reporter still keeps its settings and
  // breadcrumbs but never sends.
  if (auto dsn = parse_dsn(settings_.dsn)) dsn_ = *dsn;
}

// When the reporter is not sending, flush only empties the queue.
CrashReporter::~CrashReporter() { flush(); }

void CrashReporter::add_breadcrumb(std::string message) {
  std::lock_guard lock(mutex_);
  // With a limit of zero no breadcrumb is kept at all.
  if (settings_.max_breadcrumbs == 0) return;
  // Oldest entries go first: 150 adds under the default limit of 100 keep "b50" through "b149".
  breadcrumbs_.push_back(std::move(message));
  while (breadcrumbs_.size() > settings_.max_breadcrumbs) breadcrumbs_.pop_front();
}

std::vector<std::string> CrashReporter::breadcrumbs() const {
  std::lock_guard lock(mutex_);
  return {breadcrumbs_.begin(), breadcrumbs_.end()};
}

// Builds three lines, each ended by "\n": the envelope header, the item header and the event. The
// header and the event carry the same id.
std::string CrashReporter::envelope_for(std::string_view level, std::string_view message) const {
  const std::string event_id =
      text::hex_encode(random_bytes(kEventIdBytes).value_or(std::string(kEventIdBytes, '\0')));
  json::Array crumbs;
  {
    std::lock_guard lock(mutex_);
    for (const auto& crumb : breadcrumbs_) {
      json::Object c;
      c["message"] = json::Value(crumb);
      crumbs.emplace_back(std::move(c));
    }
  }
  json::Object header;
  header["event_id"] = json::Value(event_id);
  header["dsn"] = json::Value(settings_.dsn);
  json::Object item;
  item["type"] = json::Value("event");
  json::Object event;
  event["event_id"] = json::Value(event_id);
  event["timestamp"] = json::Value(unix_seconds_now());
  event["level"] = json::Value(level);
  event["platform"] = json::Value("native");
  event["release"] = json::Value(settings_.release);
  event["environment"] = json::Value(settings_.environment);
  json::Object message_object;
  message_object["formatted"] = json::Value(message);
  event["message"] = json::Value(std::move(message_object));
  json::Object breadcrumb_values;
  breadcrumb_values["values"] = json::Value(std::move(crumbs));
  event["breadcrumbs"] = json::Value(std::move(breadcrumb_values));
  return json::to_string(json::Value(std::move(header))) + "\n" +
         json::to_string(json::Value(std::move(item))) + "\n" +
         json::to_string(json::Value(std::move(event))) + "\n";
}

void CrashReporter::capture_message(std::string_view level, std::string_view message) {
  if (!sending()) return;
  // A rate of 1 or more skips the draw. At a rate of 0.25, only draws below 4194304 keep the
  // event. At 0 every draw is dropped.
  if (settings_.sample_rate < 1.0) {
    std::uint8_t bytes[3] = {};
    // When no random bytes can be had, the event is dropped rather than sent unsampled.
    if (!fill_random(bytes)) return;
    const std::uint64_t draw = (std::uint64_t{bytes[0]} << 16) | (std::uint64_t{bytes[1]} << 8) | bytes[2];
    if (static_cast<double>(draw) / static_cast<double>(kSampleScale) >= settings_.sample_rate) return;
  }
  // The envelope is built before the lock is taken: envelope_for locks the same non-recursive
  // mutex itself.
  std::string envelope = envelope_for(level, message);
  std::lock_guard lock(mutex_);
  queued_.push_back(std::move(envelope));
}

std::size_t CrashReporter::flush() {
  std::vector<std::string> queued;
  {
    std::lock_guard lock(mutex_);
    // Swapping the queue out lets other threads go on capturing while the requests run. A reporter
    // that is not sending drops what it took.
    queued.swap(queued_);
  }
  if (!sending()) return 0;
  std::size_t accepted = 0;
  // Each envelope is one POST, counted when the status is 2xx. An envelope that fails is not
  // queued again.
  for (const auto& envelope : queued) {
    HttpRequest request;
    request.method = "POST";
    // dsn_ is set here, because sending() was checked above.
    request.url = dsn_->envelope_url();
    request.headers = {{"Content-Type", "application/x-sentry-envelope"},
                       {"X-Sentry-Auth", "Sentry sentry_version=" + std::string(kSentryVersion) +
                                             ", sentry_key=" + dsn_->public_key +
                                             ", sentry_client=" + std::string(kClientName)}};
    request.body = envelope;
    auto response = http_->send(request);
    if (response && response->status >= 200 && response->status < 300) ++accepted;
  }
  return accepted;
}

}  // namespace vantoro::platform
