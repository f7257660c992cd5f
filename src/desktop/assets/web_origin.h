#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shared/result.h"

namespace vantoro::desktop {

// The origin of an http or https address: what a content-security policy names as a source.
struct WebOrigin {
  std::string scheme;                 // "http" or "https", lower case
  std::string host;                   // lower case; an IPv6 address keeps its brackets
  std::optional<std::uint16_t> port;  // only when the address names one that is not the scheme's default

  // "scheme://host[:port]"
  std::string text() const;
  // localhost, 127.0.0.0/8 or [::1]: a stand-in on this machine rather than an outside service.
  bool is_loopback() const;
  // A host name, not an IPv4 or IPv6 address.
  bool is_domain_name() const;
};

// Reads the origin of an absolute http(s) address ("https://key@host:port/path?query" included). Anything
// else, and a host that is not a plain DNS name or IP address, is an error naming the address.
Result<WebOrigin> parse_web_origin(std::string_view address);

}  // namespace vantoro::desktop
