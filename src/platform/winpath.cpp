/*
 * Parses, joins, splits and compares Windows paths held as text, and orders names the way Windows
 * lists them. parse_win_path normalises a drive path into a WinPath, and text() writes it back in
 * one canonical form; win_paths_equal compares two paths through that form, lower-cased. Name
 * ordering upper-cases each UTF-16 unit with ICU's simple mapping and compares the units, breaking
 * ties by the original bytes.
 */
#include "platform/winpath.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "platform/utf16.h"
#include "shared/text/unicode.h"

namespace vantoro::platform {

namespace {

// parse_win_path matches this prefix exactly, while win_parent matches it through starts_with_ci.
constexpr std::string_view kLongPathPrefix = R"(\\?\)";

// Folds ASCII letters only; bytes of multibyte characters are compared unchanged.
bool starts_with_ci(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = text[i], b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// Windows' upcase table: the simple upper-case mapping of a unit of the basic plane; surrogates stay.
char16_t upcase_unit(char16_t unit) {
  // Surrogate halves are kept as they are, so a character beyond the basic plane sorts by its
  // surrogate units.
  if (unit >= 0xD800 && unit <= 0xDFFF) return unit;
  const UChar32 upper = u_toupper(unit);
  // A mapping that would leave the basic plane keeps the original unit, so each unit still maps to
  // exactly one unit.
  return upper <= 0xFFFF ? static_cast<char16_t>(upper) : unit;
}

// Upper-cased UTF-16 units of NAME.
std::u16string upcased_units(std::string_view name) {
  // Ill-formed bytes have already become U+FFFD here, so they sort as that character.
  std::u16string out = to_utf16(name);
  for (char16_t& unit : out) unit = upcase_unit(unit);
  return out;
}

}  // namespace

// Example: "ab" against "a_" compares 'B' (0x42) with '_' (0x5F), so "ab" comes first. Names equal
// once upper-cased, such as "ABC" and "abc", fall back to a byte comparison, which keeps the order
// total.
bool win_name_less(std::string_view a, std::string_view b) {
  const std::u16string ua = upcased_units(a);
  const std::u16string ub = upcased_units(b);
  if (ua != ub) return ua < ub;
  return a < b;
}

void sort_win_names(std::vector<std::string>& names) {
  std::vector<std::pair<std::u16string, std::string>> keyed;
  keyed.reserve(names.size());
  // Each key is computed once per name instead of once per comparison. The names are moved out and
  // moved back below, so the vector keeps its size.
  for (auto& name : names) keyed.emplace_back(upcased_units(name), std::move(name));
  // Pairs compare by key and then by the original string, which is the same order as
  // win_name_less.
  std::sort(keyed.begin(), keyed.end());
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = std::move(keyed[i].second);
}

bool is_win_separator(char c) { return c == '\\' || c == '/'; }

std::string WinPath::text() const {
  std::string out{drive, ':'};
  // With no names the result is the bare root "C:\"; otherwise each name gets one leading
  // backslash, with none trailing.
  if (names.empty()) return out + '\\';
  for (const auto& name : names) out += '\\' + name;
  return out;
}

Result<WinPath> parse_win_path(std::string_view path) {
  if (path.starts_with(kLongPathPrefix)) path.remove_prefix(kLongPathPrefix.size());
  // Requires a letter, a colon, and then either the end of the text or a separator. This refuses
  // "C:x", "1:\x", UNC paths and rooted paths without a drive.
  if (path.size() < 2 || path[1] != ':' || !std::isalpha(static_cast<unsigned char>(path[0])) ||
      (path.size() > 2 && !is_win_separator(path[2]))) {
    return make_error("Kein absoluter Windows-Pfad: " + std::string(path));
  }
  WinPath out;
  out.drive = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
  // Position 2 is the separator after "C:", if there is one; the empty piece it produces is
  // skipped like the empty pieces between doubled separators.
  std::size_t pos = 2;
  while (pos < path.size()) {
    std::size_t end = pos;
    while (end < path.size() && !is_win_separator(path[end])) ++end;
    std::string_view name = path.substr(pos, end - pos);
    if (name == "..") {
      // ".." at the root is dropped, so "C:\..\..\x" becomes "C:\x".
      if (!out.names.empty()) out.names.pop_back();
    } else if (!name.empty() && name != ".") {
      out.names.emplace_back(name);
    }
    // At the end of the text this steps one past the size, which ends the loop.
    pos = end + 1;
  }
  return out;
}

std::string win_join(std::string_view base, std::string_view name) {
  std::string out(base);
  // A backslash is added only after a non-empty base that lacks a trailing separator, and the
  // name's leading separators are stripped, so exactly one separator joins them.
  if (!out.empty() && !is_win_separator(out.back())) out += '\\';
  while (!name.empty() && is_win_separator(name.front())) name.remove_prefix(1);
  out += name;
  return out;
}

std::optional<std::string> win_parent(std::string_view path) {
  std::size_t last = path.find_last_of("\\/");
  if (last == std::string_view::npos) return std::nullopt;
  std::string_view rest = path.substr(last + 1);
  if (rest.empty()) return std::nullopt;  // "C:\" or a trailing separator: no parent to take
  std::string_view head = path.substr(0, last);
  // The parent of "C:\a" would be the bare "C:"; it is given its backslash so that it names the
  // root.
  if (head.size() == 2 && head[1] == ':') return std::string(head) + '\\';
  // The same rule for the long form: "\\?\C:\a" gives "\\?\C:\".
  if (starts_with_ci(path, kLongPathPrefix) && head.size() == kLongPathPrefix.size() + 2) {
    return std::string(head) + '\\';
  }
  // Otherwise the head keeps its separator style, so "C:/a/b" gives "C:/a".
  return std::string(head);
}

std::string_view win_file_name(std::string_view path) {
  std::size_t last = path.find_last_of("\\/");
  return last == std::string_view::npos ? path : path.substr(last + 1);
}

std::string win_lower(std::string_view text) { return text::to_lower(text); }

// Both texts must parse. Two identical texts that are not drive paths still compare as unequal.
bool win_paths_equal(std::string_view a, std::string_view b) {
  auto pa = parse_win_path(a);
  auto pb = parse_win_path(b);
  if (!pa || !pb) return false;
  return win_lower(pa->text()) == win_lower(pb->text());
}

}  // namespace vantoro::platform
