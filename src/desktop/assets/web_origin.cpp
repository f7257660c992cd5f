#include "desktop/assets/web_origin.h"

#include <charconv>

#include "shared/text/unicode.h"

namespace vantoro::desktop {
namespace {

bool is_host_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool is_ipv6_literal_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ':' || c == '.';
}

// Labels of a DNS name: not empty, no leading or trailing "-".
bool is_host_name(std::string_view host) {
  // 253 bytes is the longest name and 63 the longest label. A trailing dot, as in "a.", leaves an
  // empty last label and is refused.
  if (host.empty() || host.size() > 253) return false;
  std::size_t start = 0;
  while (start <= host.size()) {
    const std::size_t dot = host.find('.', start);
    // When no dot is left, npos as the count takes the rest of the host.
    const std::string_view label = host.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label)
      if (!is_host_name_char(c)) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
  return false;
}

// Four decimal parts of 0 to 255.
bool is_ipv4(std::string_view host) {
  int parts = 0;
  while (!host.empty()) {
    const std::size_t dot = host.find('.');
    const std::string_view part = host.substr(0, dot);
    unsigned value = 0;
    // from_chars into an unsigned accepts only digits, so signs fail; "256" fails on the range and
    // "1.2.3" on the part count.
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (part.empty() || part.size() > 3 || error != std::errc{} || end != part.data() + part.size() ||
        value > 255)
      return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
    // Without this check, a trailing dot would end the loop with a valid part count.
    if (host.empty()) return false;
  }
  return parts == 4;
}

Error invalid(std::string_view address, std::string_view why) {
  return make_error("\"" + std::string(address) + "\" is no http(s) address: " + std::string(why));
}

}  // namespace

std::string WebOrigin::text() const {
  std::string out = scheme + "://" + host;
  if (port) out += ":" + std::to_string(*port);
  return out;
}

bool WebOrigin::is_loopback() const {
  // The IPv4 check keeps a host name such as "127.example" from counting as loopback.
  return host == "localhost" || host == "[::1]" || (is_ipv4(host) && host.starts_with("127."));
}

// Bracketed hosts are IPv6 literals; any other host that is not dotted IPv4 counts as a name.
bool WebOrigin::is_domain_name() const { return !host.starts_with('[') && !is_ipv4(host); }

Result<WebOrigin> parse_web_origin(std::string_view address) {
  const std::size_t separator = address.find("://");
  if (separator == std::string_view::npos) return invalid(address, "it has no \"://\"");
  WebOrigin origin;
  origin.scheme = text::to_lower(address.substr(0, separator));
  if (origin.scheme != "http" && origin.scheme != "https")
    return invalid(address, "its scheme is not http or https");

  std::string_view authority = address.substr(separator + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  // User information is cut at the last "@", so "a@b@host" leaves "host".
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);

  std::string_view host = authority;
  std::string_view port;
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return invalid(address, "its IPv6 address has no \"]\"");
    host = authority.substr(0, close + 1);
    const std::string_view rest = authority.substr(close + 1);
    if (!rest.empty() && !rest.starts_with(':')) return invalid(address, "its host is followed by text");
    if (!rest.empty()) port = rest.substr(1);
  } else if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }

  origin.host = text::to_lower(host);
  if (origin.host.starts_with('[')) {
    // The host ends with "]" here, so the inner text drops the first and last characters. It must
    // contain a ":" and only hex digits, ":" and ".", so "[]" and "[zz]" fail.
    const std::string_view inner = std::string_view(origin.host).substr(1, origin.host.size() - 2);
    bool plain = inner.find(':') != std::string_view::npos;
    for (char c : inner) plain = plain && is_ipv6_literal_char(c);
    if (!plain) return invalid(address, "its IPv6 address is malformed");
  } else if (!is_host_name(origin.host)) {
    return invalid(address, "its host is not a DNS name or IP address");
  }

  if (!port.empty()) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (error != std::errc{} || end != port.data() + port.size() || value == 0 || value > 65535)
      return invalid(address, "its port is not a number from 1 to 65535");
    const unsigned default_port = origin.scheme == "https" ? 443 : 80;
    if (value != default_port) origin.port = static_cast<std::uint16_t>(value);
  }
  return origin;
}

}  // namespace vantoro::desktop
