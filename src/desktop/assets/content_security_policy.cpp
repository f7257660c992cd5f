/*
 * Builds the front end's content-security policy from fixed directives plus sources derived from
 * address settings. It then splices per-page hashes into script-src and style-src. Composing walks
 * the setting table and turns each address's origin into sources by its SourceForm. It adds them,
 * without duplicates, to the directive the table names, and an empty setting becomes a left-out
 * note instead. The per-page step re-parses any policy text by semicolons.
 */
#include "desktop/assets/content_security_policy.h"

#include <algorithm>

#include "desktop/assets/web_origin.h"

namespace vantoro::desktop {
namespace {

// How an address of the settings becomes sources.
enum class SourceForm {
  Origin,                // the address's origin
  Subdomains,            // every subdomain of the host's parent domain
  SubdomainsAndSockets,  // the same over http(s) and over ws(s)
};

struct SettingSource {
  std::string_view setting;
  std::string_view directive;
  SourceForm form;
  std::string_view serves;  // what the page cannot reach without it
};

// Table order sets the order of sources within a directive. Every directive named here must exist
// in fixed_directives, because composing dereferences the lookup result without a check.
constexpr SettingSource kSettingSources[] = {
    {"VITE_FONTS_CSS_URL", "style-src", SourceForm::Origin, "no web-font stylesheet"},
    {"VITE_FONTS_FILE_ORIGIN", "font-src", SourceForm::Origin, "no web-font file"},
    {"VITE_BACKEND_URL", "connect-src", SourceForm::SubdomainsAndSockets, "no backend"},
    {"VITE_ANALYTICS_HOST", "connect-src", SourceForm::Origin, "no product analytics"},
    {"VITE_CRASH_DSN", "connect-src", SourceForm::Subdomains, "no crash reports"},
};

struct Directive {
  std::string_view name;
  std::vector<std::string> sources;
};

// These directives and their order are the skeleton of the final text; settings only append
// sources to them.
std::vector<Directive> fixed_directives() {
  return {
      {"default-src", {"'self'"}},
      {"script-src", {"'self'"}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"font-src", {"'self'", "data:"}},
      {"img-src", {"'self'", "data:"}},
      {"connect-src", {"'self'"}},
  };
}

// The host's parent domain, when it has one that is not a top-level domain: "a.b.example" gives "b.example".
std::string_view parent_domain(const WebOrigin& origin) {
  // Loopback hosts, and hosts that are not domain names, get no wildcard.
  if (origin.is_loopback() || !origin.is_domain_name()) return {};
  const std::string_view host = origin.host;
  const std::size_t first_dot = host.find('.');
  if (first_dot == std::string_view::npos) return {};
  const std::string_view parent = host.substr(first_dot + 1);
  // "host.example" yields "example", which has no dot, so the result is empty and the host is kept
  // as it is.
  return parent.find('.') == std::string_view::npos ? std::string_view() : parent;
}

// A loopback stand-in, an address or a host without a parent domain stands as itself.
std::string subdomains_of(const WebOrigin& origin, std::string_view scheme) {
  WebOrigin source = origin;
  source.scheme = scheme;
  if (const std::string_view parent = parent_domain(origin); !parent.empty())
    source.host = "*." + std::string(parent);
  return source.text();
}

std::vector<std::string> sources_of(const WebOrigin& origin, SourceForm form) {
  switch (form) {
    case SourceForm::Origin:
      return {origin.text()};
    case SourceForm::Subdomains:
      return {subdomains_of(origin, origin.scheme)};
    case SourceForm::SubdomainsAndSockets:
      return {subdomains_of(origin, origin.scheme),
              subdomains_of(origin, origin.scheme == "https" ? "wss" : "ws")};
  }
  return {};
}

// Keeps first-seen order and skips sources already present, so two settings on the same host add
// it only once.
void add_sources(std::vector<std::string>& sources, std::span<const std::string> added) {
  for (const std::string& source : added)
    if (std::find(sources.begin(), sources.end(), source) == sources.end()) sources.push_back(source);
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

Result<ComposedPolicy> compose_content_security_policy(const FrontendSettings& settings) {
  std::vector<Directive> directives = fixed_directives();
  ComposedPolicy out;
  for (const SettingSource& source : kSettingSources) {
    // Missing and empty settings are treated alike, because value() returns empty for both.
    const std::string_view address = settings.value(source.setting);
    if (address.empty()) {
      out.left_out.push_back(std::string(source.setting) + " is empty in mode \"" + settings.mode + "\": " +
                             std::string(source.directive) + " allows " + std::string(source.serves));
      continue;
    }
    auto origin = parse_web_origin(address);
    // The first unreadable address fails the whole policy, and the notes gathered so far are
    // discarded.
    if (!origin.ok()) return make_error(std::string(source.setting) + ": " + origin.message());
    auto directive = std::find_if(directives.begin(), directives.end(),
                                  [&](const Directive& d) { return d.name == source.directive; });
    add_sources(directive->sources, sources_of(*origin, source.form));
  }

  for (const Directive& directive : directives) {
    if (!out.text.empty()) out.text += "; ";
    out.text += directive.name;
    for (const std::string& source : directive.sources) out.text += " " + source;
  }
  return out;
}

std::string page_content_security_policy(std::string_view policy,
                                         std::span<const std::string_view> script_hashes,
                                         std::span<const std::string_view> style_hashes) {
  // Picks the hash list for a directive by its name; every other directive gets an empty span and
  // is copied unchanged.
  const auto added_to = [&](std::string_view name) {
    return name == "script-src"  ? script_hashes
           : name == "style-src" ? style_hashes
                                 : std::span<const std::string_view>();
  };
  std::string out;
  while (!policy.empty()) {
    const std::size_t end = policy.find(';');
    // Passing npos to substr takes the rest of the text, so the last directive needs no trailing
    // semicolon.
    const std::string_view directive = trimmed(policy.substr(0, end));
    policy = end == std::string_view::npos ? std::string_view() : policy.substr(end + 1);
    // Empty pieces, such as those from ";;" or a trailing ";", are dropped rather than emitted.
    if (directive.empty()) continue;
    if (!out.empty()) out += "; ";
    out += directive;
    // The name is the text up to the first space; for a bare name with no sources, find returns
    // npos and the whole text is the name.
    for (std::string_view hash : added_to(directive.substr(0, directive.find(' '))))
      out += " " + std::string(hash);
  }
  return out;
}

}  // namespace vantoro::desktop
