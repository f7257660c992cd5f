#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/http.h"
#include "shared/result.h"

// The crash-report client (the Sentry protocol). It keeps its settings and the latest breadcrumbs for the
// life of the process; without an address (DSN) it sends nothing at all.
namespace vantoro::platform {

struct CrashReportSettings {
  std::string dsn;  // https://<public key>@<host>/<project>; empty: reporting is off
  std::string release;
  std::string environment;
  double sample_rate = 1.0;
  std::size_t max_breadcrumbs = 100;
};

// The parts of a DSN.
struct CrashReportDsn {
  std::string scheme;
  std::string public_key;
  std::string host;  // with the port, if any
  std::string project;

  // Where events are sent: <scheme>://<host>/api/<project>/envelope/
  std::string envelope_url() const;
};

Result<CrashReportDsn> parse_dsn(std::string_view dsn);

class CrashReporter {
 public:
  // Without a usable DSN (or without HTTP) the reporter keeps its settings and breadcrumbs and sends nothing.
  CrashReporter(CrashReportSettings settings, std::unique_ptr<HttpClient> http);
  // Sends what is still queued (flush).
  ~CrashReporter();

  const CrashReportSettings& settings() const { return settings_; }
  bool sending() const { return dsn_.has_value() && http_ != nullptr; }

  void add_breadcrumb(std::string message);
  std::vector<std::string> breadcrumbs() const;

  // Queues an event with LEVEL ("fatal", "error", "warning", "info") and MESSAGE, subject to the sample rate.
  void capture_message(std::string_view level, std::string_view message);
  // Sends the queued events; returns how many the server accepted.
  std::size_t flush();

  // The envelope for one event as it is sent (exposed for tests).
  std::string envelope_for(std::string_view level, std::string_view message) const;

 private:
  CrashReportSettings settings_;
  std::optional<CrashReportDsn> dsn_;
  std::unique_ptr<HttpClient> http_;
  mutable std::mutex mutex_;
  std::deque<std::string> breadcrumbs_;
  std::vector<std::string> queued_;
};

}  // namespace vantoro::platform
