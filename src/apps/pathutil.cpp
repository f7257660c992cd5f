/*
 * Windows path helpers working on raw bytes. parse_path splits a path into a prefix, a root and
 * parts, recording byte positions, so file_name_lower, parent_folder and path_components cut their
 * results from the original text. lossy_text checks UTF-8 sequence by sequence, replacing
 * ill-formed bytes, and normalize_path_key and file_name_lower use it. extract_exe_path finds
 * drive paths ending in ".exe" in command text, and extract_exe_paths repeats it over what is
 * left. The existence checks ask the platform layer with links followed.
 */
#include "apps/pathutil.h"

#include <algorithm>

#include "platform/files.h"
#include "shared/text/unicode.h"

namespace vantoro::apps {

namespace {

constexpr std::string_view kExeSuffix = ".exe";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Only ASCII letters change, so bytes of multi-byte UTF-8 characters pass through untouched.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Where NEEDLE (lower-case ASCII) first occurs in TEXT without regard to ASCII case.
std::size_t find_ascii_ci(std::string_view text, std::string_view needle) {
  // Only the text byte is lowered, so NEEDLE must already be lower-case, as ".exe" is.
  auto it = std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                        [](char a, char b) { return ascii_lower(a) == b; });
  return it == text.end() ? std::string_view::npos : static_cast<std::size_t>(it - text.begin());
}

// How many bytes from POS form the longest start of a well-formed UTF-8 sequence, and whether it is whole.
std::pair<std::size_t, bool> utf8_sequence_at(std::string_view text, std::size_t pos) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = at(pos);
  if (lead < 0x80) return {1, true};
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {1, false};
  }
  std::size_t taken = 1;
  while (taken < length && pos + taken < text.size()) {
    const unsigned char next = at(pos + taken);
    const bool fits = taken == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
    if (!fits) break;
    ++taken;
  }
  return {taken, taken == length};
}

// A path taken apart, with the positions of its parts in the text.
struct ParsedPath {
  // prefix_length counts the bytes the prefix covers. physical_root means a separator follows it.
  // implicit_root marks prefixes starting with two separators, which are rooted without one.
  // verbatim means "\\?\" form, where only "\" separates and "." is kept.
  std::optional<PathComponent> prefix;
  std::size_t prefix_length = 0;
  bool physical_root = false;
  bool implicit_root = false;
  bool verbatim = false;
  struct Part {
    PathComponent::Kind kind;
    std::size_t start;
    std::size_t length;
  };
  std::vector<Part> parts;  // ".", ".." and names after the root
};

// The next component of TEXT up to a separator, and what follows that separator.
std::pair<std::string_view, std::string_view> next_component(std::string_view text, bool verbatim) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' || (!verbatim && text[i] == '/')) return {text.substr(0, i), text.substr(i + 1)};
  }
  return {text, {}};
}

// The text is the rank byte followed by the fields joined with NUL bytes, so the defaulted
// comparison orders prefixes by kind first and then field by field.
PathComponent prefix_component(char rank, std::initializer_list<std::string_view> fields) {
  PathComponent prefix{PathComponent::Kind::Prefix, std::string(1, rank)};
  bool first = true;
  for (std::string_view field : fields) {
    if (!first) prefix.text += '\0';
    prefix.text += field;
    first = false;
  }
  return prefix;
}

// Prefixes in the order in which they compare: \\?\x, \\?\UNC\s\sh, \\?\C:, \\.\x, \\s\sh, C:.
void parse_prefix(std::string_view path, ParsedPath& out) {
  // The share plus the separator before it, or 0 when there is no share.
  const auto share_length = [](std::string_view share) { return share.empty() ? 0 : share.size() + 1; };
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    std::string_view rest = path.substr(2);
    if (path.starts_with(R"(\\?\)")) {
      out.verbatim = true;
      std::string_view after = path.substr(4);
      if (after.starts_with(R"(UNC\)")) {
        auto [server, tail] = next_component(after.substr(4), true);
        auto share = next_component(tail, true).first;
        out.prefix = prefix_component('\1', {server, share});
        // 8 is the length of "\\?\UNC\".
        out.prefix_length = 8 + server.size() + share_length(share);
      } else if (after.size() >= 2 && is_ascii_letter(after[0]) && after[1] == ':' &&
                 (after.size() == 2 || after[2] == '\\')) {
        // Clearing bit 0x20 upper-cases the ASCII letter, so "c:" and "C:" compare equal. 6 is the
        // length of "\\?\C:".
        out.prefix = prefix_component('\2', {std::string(1, static_cast<char>(after[0] & ~0x20))});
        out.prefix_length = 6;
      } else {
        auto name = next_component(after, true).first;
        out.prefix = prefix_component('\0', {name});
        out.prefix_length = 4 + name.size();
      }
    } else if (rest.size() >= 2 && rest[0] == '.' && is_separator(rest[1])) {
      auto name = next_component(rest.substr(2), false).first;
      out.prefix = prefix_component('\3', {name});
      // 4 is the length of "\\.\", as of "\\?\" above.
      out.prefix_length = 4 + name.size();
    } else {
      auto [server, tail] = next_component(rest, false);
      auto share = next_component(tail, false).first;
      // "\\server" without a share gets no prefix. The first separator then counts as a physical
      // root, the empty name between the two separators is skipped, and "server" becomes a name.
      if (server.empty() || share.empty()) return;
      out.prefix = prefix_component('\4', {server, share});
      out.prefix_length = 2 + server.size() + share_length(share);
    }
    out.implicit_root = true;
  } else if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') {
    // A drive alone has no root: "C:a" gives prefix C and the name "a", with no Root.
    out.prefix = prefix_component('\5', {std::string(1, static_cast<char>(path[0] & ~0x20))});
    out.prefix_length = 2;
  }
}

ParsedPath parse_path(std::string_view path) {
  ParsedPath out;
  parse_prefix(path, out);
  const auto separator = [&](char c) { return c == '\\' || (!out.verbatim && c == '/'); };
  // std::min keeps pos inside the text in case a prefix length runs past its end.
  std::size_t pos = std::min(out.prefix_length, path.size());
  if (pos < path.size() && separator(path[pos])) {
    out.physical_root = true;
    ++pos;
  }
  const bool has_root = out.physical_root || out.implicit_root;
  bool first = true;
  // Empty names from repeated or trailing separators are skipped. ".." is always kept.
  while (pos < path.size()) {
    std::size_t end = pos;
    while (end < path.size() && !separator(path[end])) ++end;
    std::string_view name = path.substr(pos, end - pos);
    if (name == "..") {
      out.parts.push_back({PathComponent::Kind::ParentDir, pos, 2});
    } else if (name == ".") {
      // "." counts only at the start of a path without root, and anywhere in a verbatim one.
      if (out.verbatim || (first && !has_root))
        out.parts.push_back({PathComponent::Kind::CurrentDir, pos, 1});
    } else if (!name.empty()) {
      out.parts.push_back({PathComponent::Kind::Name, pos, name.size()});
    }
    first = false;
    // After the last part this steps one past the end, which ends the loop.
    pos = end + 1;
  }
  return out;
}

}  // namespace

// Each ill-formed piece becomes one replacement, never one per byte.
std::string lossy_text(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  std::size_t pos = 0;
  while (pos < path.size()) {
    auto [length, whole] = utf8_sequence_at(path, pos);
    if (whole) {
      out.append(path.substr(pos, length));
    } else {
      out.append(kReplacement);
    }
    pos += length;
  }
  return out;
}

std::string normalize_path_key(std::string_view path) {
  std::string text = lossy_text(path);
  std::replace(text.begin(), text.end(), '/', '\\');
  std::string_view trimmed = text::trim_white_space(text);
  while (!trimmed.empty() && trimmed.back() == '\\') trimmed.remove_suffix(1);
  return text::to_lower(trimmed);
}

// With a root, a later "." is dropped, so "C:\a\." gives "a". "C:\" has no parts and gives empty.
std::string file_name_lower(std::string_view path) {
  const ParsedPath parsed = parse_path(path);
  if (parsed.parts.empty() || parsed.parts.back().kind != PathComponent::Kind::Name) return {};
  const auto& last = parsed.parts.back();
  return text::to_lower(lossy_text(path.substr(last.start, last.length)));
}

// The backslash on both sides excludes the folder itself: "C:\Program Files\WindowsApps\"
// normalizes to "...\windowsapps" and does not match.
bool is_packaged_app_path(std::string_view path) {
  const std::string key = normalize_path_key(path);
  return key.find(R"(\windowsapps\)") != std::string::npos ||
         key.find(R"(\systemapps\)") != std::string::npos;
}

std::optional<std::string> extract_exe_path(std::string_view text) {
  // Byte by byte: every byte this looks at is ASCII, which UTF-8 never uses inside another character.
  for (std::size_t i = 0; i + 3 < text.size(); ++i) {
    // i + 3 < size requires at least one byte after "X:\".
    if (!is_ascii_letter(text[i]) || text[i + 1] != ':' || text[i + 2] != '\\') continue;
    if (i > 0) {
      const char before = text[i - 1];
      // A drive letter must start the text or follow a tab, space, quote, apostrophe or "=", so a
      // letter inside a word is not taken.
      if (before != '\t' && before != ' ' && before != '"' && before != '\'' && before != '=') continue;
    }
    std::string_view rest = text.substr(i);
    const std::size_t exe = find_ascii_ci(rest, kExeSuffix);
    // Each later drive lies inside REST, so once REST has no ".exe" none can follow, and the
    // search stops.
    if (exe == std::string_view::npos) return std::nullopt;
    std::string_view piece = rest.substr(0, exe + kExeSuffix.size());
    // A piece that runs across a quote, pipe or "<" is dropped and the search goes on: in "C:\a\"
    // D:\b.exe" the first piece holds a quote, so "D:\b.exe" is returned.
    if (piece.find_first_of("\"|<") != std::string_view::npos) continue;
    return std::string(piece);
  }
  return std::nullopt;
}

std::vector<std::string> extract_exe_paths(std::string_view text) {
  std::vector<std::string> out;
  std::string_view remainder = text;
  while (auto path = extract_exe_path(remainder)) {
    out.push_back(std::move(*path));
    // REST is cut after its first ".exe", not after the path found. In "x.exe C:\a.exe" the first
    // round cuts after "x.exe", so "C:\a.exe" is found twice. Each round drops at least four
    // bytes, so the loop ends.
    const std::size_t exe = find_ascii_ci(remainder, kExeSuffix);
    remainder =
        exe == std::string_view::npos ? std::string_view() : remainder.substr(exe + kExeSuffix.size());
  }
  return out;
}

std::optional<std::string> parent_folder(std::string_view path) {
  const ParsedPath parsed = parse_path(path);
  if (parsed.parts.empty()) return std::nullopt;
  // With one part the parent is the prefix plus its root: "C:\a" gives "C:\", "C:a" gives "C:",
  // and "a" gives an empty string rather than nothing.
  std::size_t end = std::min(parsed.prefix_length, path.size()) + (parsed.physical_root ? 1 : 0);
  if (parsed.parts.size() >= 2) {
    const auto& previous = parsed.parts[parsed.parts.size() - 2];
    // Ending at the previous part's last byte drops any separators before the last name: "C:\a\\b"
    // gives "C:\a".
    end = previous.start + previous.length;
  }
  return std::string(path.substr(0, end));
}

std::string join_path(std::string_view folder, std::string_view name) {
  std::string out(folder);
  // Only the size and the colon are checked, so any "X:" counts as a bare drive.
  const bool bare_drive = folder.size() == 2 && folder[1] == ':';
  if (!out.empty() && !is_separator(out.back()) && !bare_drive) out += '\\';
  out += name;
  return out;
}

bool is_existing_file(std::string_view path) {
  auto info = platform::file_info_following_links(path);
  return info.ok() && info->kind == platform::FileKind::File;
}

bool is_existing_folder(std::string_view path) {
  auto info = platform::file_info_following_links(path);
  return info.ok() && info->kind == platform::FileKind::Folder;
}

std::vector<PathComponent> path_components(std::string_view path) {
  const ParsedPath parsed = parse_path(path);
  std::vector<PathComponent> out;
  out.reserve(parsed.parts.size() + 2);
  if (parsed.prefix) out.push_back(*parsed.prefix);
  // One Root stands for either kind of root, so "\\server\share" and "\\server\share\" give the
  // same components.
  if (parsed.physical_root || parsed.implicit_root) out.push_back({PathComponent::Kind::Root, {}});
  for (const auto& part : parsed.parts) {
    out.push_back({part.kind, std::string(path.substr(part.start, part.length))});
  }
  return out;
}

}  // namespace vantoro::apps
