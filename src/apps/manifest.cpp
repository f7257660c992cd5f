/*
 * Reads a package's AppxManifest.xml with a size cap and a UTF-8 check, then finds its
 * applications by text search. Each counted "<Application" starts a stretch that runs to the next
 * one, or to the end of the text. From that stretch, read_application takes the start tag's
 * Executable and Id, the first DisplayName after the tag and the hidden marker. The white-space
 * tests decode UTF-8, so that Unicode spaces such as U+00A0 and U+3000 count.
 */
#include "apps/manifest.h"

#include "apps/pathutil.h"
#include "platform/files.h"
#include "shared/text/unicode.h"
#include "shared/text/utf8.h"

namespace vantoro::apps {

namespace {

constexpr std::string_view kApplicationTag = "<Application";
constexpr std::string_view kHiddenMarker = "AppListEntry=\"none\"";
// Manifests are tens of kilobytes; a far larger file in their place is not one and is not read into memory.
constexpr std::size_t kMostManifestBytes = std::size_t{4} << 20;

// The code point of UTF-8 TEXT that starts at POS, or U+FFFD for a byte that starts none.
char32_t code_point_at(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  // Length from the lead byte: below 0x80 one, from 0xC0 two, from 0xE0 three, from 0xF0 four. A
  // continuation byte 0x80 to 0xBF gets 0 and starts nothing.
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  // Also catches a sequence cut off by the end of TEXT.
  if (length == 0 || pos + length > text.size()) return U'\uFFFD';
  // 0x7F >> length keeps the lead's payload bits, 0x1F, 0x0F or 0x07. For "Ä", C3 84: 0xC3 & 0x1F
  // = 3, then (3 << 6) | 0x04 = 0xC4.
  char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[pos + i]);
    if ((next & 0xC0) != 0x80) return U'\uFFFD';
    cp = (cp << 6) | (next & 0x3F);
  }
  return cp;
}

bool white_space_at(std::string_view text, std::size_t pos) {
  return pos < text.size() && text::is_white_space(code_point_at(text, pos));
}

// Whether the character that ends right before POS is white space.
bool white_space_before(std::string_view text, std::size_t pos) {
  std::size_t start = pos;
  // Steps back over continuation bytes to the lead byte, at most four bytes, the longest UTF-8
  // character.
  while (start > 0 && pos - start < 4) {
    --start;
    if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) break;
  }
  // Cutting TEXT at POS stops the decoded character from reaching past POS. A run of stray
  // continuation bytes decodes to U+FFFD, which is not white space.
  return start < pos && white_space_at(text.substr(0, pos), start);
}

// Where each counted "<Application" starts: followed by white space, so "<Applications>" does not count.
std::vector<std::size_t> application_starts(std::string_view manifest) {
  std::vector<std::size_t> starts;
  for (std::size_t at = manifest.find(kApplicationTag); at != std::string_view::npos;
       at = manifest.find(kApplicationTag, at + 1)) {
    if (white_space_at(manifest, at + kApplicationTag.size())) starts.push_back(at);
  }
  return starts;
}

std::optional<ManifestApp> read_application(std::string_view stretch) {
  // The start tag ends at the stretch's first '>'. Without one the application is left out.
  const std::size_t tag_end = stretch.find('>');
  if (tag_end == std::string_view::npos) return std::nullopt;
  const std::string_view start_tag = stretch.substr(0, tag_end);
  auto executable = manifest_attribute(start_tag, "Executable");
  if (!executable) return std::nullopt;
  ManifestApp app;
  for (char& c : *executable) {
    if (c == '/') c = '\\';
  }
  const std::size_t slash = executable->rfind('\\');
  // After "/" becomes "\", the file name is what follows the last "\": "app/Bin/Tool.EXE" gives
  // "tool.exe", while "run.bat" fails the check below.
  app.exe_name = text::to_lower(slash == std::string::npos ? *executable : executable->substr(slash + 1));
  if (!app.exe_name.ends_with(".exe")) return std::nullopt;
  app.executable = std::move(*executable);
  // Searched after the start tag, where the visual elements carry it, so a DisplayName inside the
  // start tag is not taken.
  app.display_name = manifest_attribute(stretch.substr(tag_end + 1), "DisplayName");
  app.id = manifest_attribute(start_tag, "Id");
  // The marker counts anywhere in the stretch; for the last application, that runs to the end of
  // the manifest.
  app.hidden = stretch.find(kHiddenMarker) != std::string_view::npos;
  return app;
}

}  // namespace

std::optional<std::string> read_package_manifest(std::string_view folder) {
  auto text = platform::read_regular_file(join_path(folder, "AppxManifest.xml"), kMostManifestBytes);
  if (!text || !text::is_valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

std::vector<ManifestApp> parse_appx_manifest(std::string_view manifest) {
  const std::vector<std::size_t> starts = application_starts(manifest);
  std::vector<ManifestApp> apps;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : manifest.size();
    if (auto app = read_application(manifest.substr(starts[i], end - starts[i])))
      apps.push_back(std::move(*app));
  }
  return apps;
}

std::optional<std::string> manifest_attribute(std::string_view text, std::string_view name) {
  const std::string needle = std::string(name) + "=\"";
  for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) {
    // at != 0 is tested first so text[at - 1] stays in range. A needle preceded by any other
    // character, as in AppId, is skipped and the search goes on.
    if (at != 0 && text[at - 1] != ':' && !white_space_before(text, at)) continue;
    const std::size_t value = at + needle.size();
    const std::size_t quote = text.find('"', value);
    // The first acceptable match decides, so an unclosed value gives nothing rather than a later
    // match.
    if (quote == std::string_view::npos) return std::nullopt;
    return std::string(text.substr(value, quote - value));
  }
  return std::nullopt;
}

std::optional<std::string> manifest_element_text(std::string_view text, std::string_view name) {
  // The open tag is matched exactly, so <DisplayName lang="de"> is not found.
  const std::string open = "<" + std::string(name) + ">";
  const std::string close = "</" + std::string(name) + ">";
  const std::size_t start = text.find(open);
  if (start == std::string_view::npos) return std::nullopt;
  const std::size_t content = start + open.size();
  const std::size_t end = text.find(close, content);
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view trimmed = text::trim_white_space(text.substr(content, end - content));
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::optional<std::string> package_family_name(std::string_view full_name) {
  const std::size_t first = full_name.find('_');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t last = full_name.rfind('_');
  // Joins the part before the first "_" and the part after the last. With a single "_", these
  // meet: "A_" gives "A" + "_" + "".
  return std::string(full_name.substr(0, first)) + "_" + std::string(full_name.substr(last + 1));
}

// Without "_", find gives npos and the whole name is returned.
std::string_view package_name(std::string_view full_name) { return full_name.substr(0, full_name.find('_')); }

}  // namespace vantoro::apps
