/*
 * Carries out HTTP and HTTPS requests with libcurl and keeps the body either in memory or in a
 * file. For each request, perform builds a fresh easy handle and passes header lines and body
 * chunks through one shared Sink. It reads the status code only after a successful transfer.
 * make_http_client runs the global libcurl setup once per process before handing out a client, and
 * HttpResponse::header searches the collected headers without regard to case.
 */
#include "platform/http.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "platform/paths.h"
#include "platform/winpath.h"

namespace vantoro::platform {

namespace {

// Applied to the first request and to every redirect, so a redirect to any other scheme is
// refused.
constexpr std::string_view kAllowedProtocols = "http,https";

// Owns one easy handle; curl stays null when curl_easy_init fails, and perform checks for that.
struct CurlHandle {
  CURL* curl = curl_easy_init();
  ~CurlHandle() {
    if (curl != nullptr) curl_easy_cleanup(curl);
  }
};

struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
};

// Shared by both callbacks of one transfer. BODY collects in memory unless FILE is set, and LIMIT
// bounds only the in-memory body.
struct Sink {
  std::string* body = nullptr;
  std::FILE* file = nullptr;
  std::size_t limit = 0;
  std::size_t written = 0;
  bool over_limit = false;
  HttpHeaders* headers = nullptr;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t n = size * count;
  // A download to a file is not bounded by the limit; a short fwrite count makes libcurl stop with
  // a write error.
  if (sink->file != nullptr) return std::fwrite(data, 1, n, sink->file);
  // For example, limit 1000 with 900 already written and 200 arriving gives 1100, so nothing of
  // this chunk is kept.
  if (sink->written + n > sink->limit) {
    sink->over_limit = true;
    return 0;  // ends the transfer
  }
  sink->body->append(data, n);
  sink->written += n;
  return n;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t n = size * count;
  std::string_view line(data, n);
  // A new status line (after a redirect) starts a new header set.
  if (line.starts_with("HTTP/")) sink->headers->clear();
  // Splits at the first colon only. "Content-Type: text/html\r\n" gives ("Content-Type",
  // "text/html"); the status line and the closing blank line have no colon and add nothing.
  const std::size_t colon = line.find(':');
  if (colon != std::string_view::npos) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
      value.remove_suffix(1);
    sink->headers->emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  return n;
}

Error curl_error(CURLcode code, const char* detail) {
  std::string message = curl_easy_strerror(code);
  // Appends libcurl's own error text only when it wrote one into the buffer.
  if (detail != nullptr && *detail != '\0') message += std::string(": ") + detail;
  return make_error("HTTP-Fehler: " + message);
}

class CurlClient final : public HttpClient {
 public:
  explicit CurlClient(HttpSettings settings) : settings_(std::move(settings)) {}

  Result<HttpResponse> send(const HttpRequest& request) override { return perform(request, nullptr); }

  Result<HttpResponse> download(const HttpRequest& request, std::string_view target) override {
    auto host = host_path(target);
    if (!host) return host.error();
    // Never through a link at the target's place, as every file the platform writes.
    const int fd = ::open(host->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    // When fdopen fails, the descriptor is closed here, since no FILE owns it yet.
    std::FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "wb");
    if (file == nullptr) {
      if (fd >= 0) ::close(fd);
      return make_error("Datei nicht schreibbar: " + std::string(target));
    }
    auto response = perform(request, file);
    // fclose flushes buffered data, so its failure turns an otherwise successful download into an
    // error; an earlier request error is returned as it is.
    const bool closed = std::fclose(file) == 0;
    if (response && !closed) return make_error("Datei nicht schreibbar: " + std::string(target));
    return response;
  }

 private:
  Result<HttpResponse> perform(const HttpRequest& request, std::FILE* file) {
    CurlHandle handle;
    if (handle.curl == nullptr) return make_error("HTTP-Fehler: curl_easy_init");
    CURL* curl = handle.curl;
    HttpResponse response;
    // Header lines go into response.headers, which on_header empties at each new status line.
    Sink sink{&response.body, file, settings_.max_body_bytes, 0, false, &response.headers};
    HeaderList headers;
    // Each request header is sent as "Name: value".
    for (const auto& [name, value] : request.headers) {
      headers.list = curl_slist_append(headers.list, (name + ": " + value).c_str());
    }
    // CURLOPT_ERRORBUFFER needs at least CURL_ERROR_SIZE bytes; it stays empty unless libcurl
    // writes a message.
    char detail[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    // HEAD must not wait for a body.
    if (request.method == "HEAD") curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    // A body is sent when there is one, and always for POST, PUT and PATCH, even an empty one.
    // libcurl does not copy POSTFIELDS, so request.body must stay unchanged until the transfer
    // returns.
    if (!request.body.empty() || request.method == "POST" || request.method == "PUT" ||
        request.method == "PATCH") {
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
    // The timeout covers the whole transfer, redirects included; make_http_client refuses zero or
    // less.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.total_timeout.count()));
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, settings_.max_redirects);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, kAllowedProtocols.data());
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols.data());
    // Keeps libcurl from using signals for its timeouts, which matters when requests run on
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, settings_.user_agent.c_str());
    // An empty string asks for every encoding libcurl can decode, and the body arrives already
    // decoded.
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &sink);
    const CURLcode code = curl_easy_perform(curl);
    // Checked before CODE, because the stop from on_body also shows up there as a write error.
    if (sink.over_limit) return make_error("HTTP-Fehler: Antwort zu gross");
    if (code != CURLE_OK) return curl_error(code, detail);
    // The status code is only read once the transfer succeeded.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
  }

  HttpSettings settings_;
};

}  // namespace

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  // Both sides are lowered with win_lower, so "content-type" finds "Content-Type"; the first match
  // wins.
  const std::string wanted = win_lower(name);
  for (const auto& [key, value] : headers) {
    if (win_lower(key) == wanted) return value;
  }
  return std::nullopt;
}

Result<std::unique_ptr<HttpClient>> make_http_client(const HttpSettings& settings) {
  static std::once_flag once;
  static CURLcode init = CURLE_OK;
  // curl_global_init runs once; its result is kept, so every later call reports the same failure.
  std::call_once(once, [] { init = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (init != CURLE_OK) return curl_error(init, nullptr);
  if (settings.total_timeout.count() <= 0) return make_error("HTTP-Fehler: Zeitlimit fehlt");
  return std::unique_ptr<HttpClient>(std::make_unique<CurlClient>(settings));
}

}  // namespace vantoro::platform
