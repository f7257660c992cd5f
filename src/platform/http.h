#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/result.h"

// HTTP(S) for the service: TLS with the system's certificate store and the system's proxy settings (on this
// machine libcurl, which takes the proxy from the usual environment variables). Every request is bounded by
// the client's total time-out.
namespace vantoro::platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;
  std::string body;
};

struct HttpResponse {
  long status = 0;
  HttpHeaders headers;  // names as the server sent them
  std::string body;

  // The first header of that name (without regard to letter case).
  std::optional<std::string> header(std::string_view name) const;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Sends the request and reads the whole response; any status is a response, only transport failures (no
  // connection, TLS, time-out, a body above the limit) are errors.
  virtual Result<HttpResponse> send(const HttpRequest& request) = 0;
  // Sends a GET and writes the body to the Windows path TARGET (replacing it); the response's body stays
  // empty.
  virtual Result<HttpResponse> download(const HttpRequest& request, std::string_view target) = 0;
};

struct HttpSettings {
  // Upper bound for one request from connect to the last byte.
  std::chrono::milliseconds total_timeout{std::chrono::seconds(30)};
  // Upper bound for a body kept in memory.
  std::size_t max_body_bytes = 64u << 20;
  // Redirects followed (http and https only).
  long max_redirects = 5;
  std::string user_agent = "Vantoro";
};

Result<std::unique_ptr<HttpClient>> make_http_client(const HttpSettings& settings);

}  // namespace vantoro::platform
