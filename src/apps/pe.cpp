/*
 * Reads the subsystem field from the start of a PE file and gathers executables from a folder
 * tree. read_pe_subsystem reads at most kPeHeaderReadBytes through the platform layer and passes
 * them to pe_subsystem_in, which follows the header offset stored at byte 60 only after checking
 * it against the bytes actually read. retain_gui_exes calls a reader, read_pe_subsystem by
 * default, once per path until it holds LIMIT GUI entries. collect_exe_files recurses through
 * directory listings.
 */
#include "apps/pe.h"

#include "apps/pathutil.h"
#include "platform/files.h"

namespace vantoro::apps {

namespace {

constexpr std::size_t kShortestHeader = 200;
constexpr std::size_t kHeaderOffsetAt = 60;
// Counted from the "PE\0\0" signature; the field is two bytes, so a header needs offset + 94
// bytes.
constexpr std::uint64_t kSubsystemAt = 92;  // signature 4, file header 20, optional header 68
constexpr std::string_view kPeSignature{"PE\0\0", 4};

// Little-endian; the caller guarantees at + 4 bytes exist. Here it is only called at 60, which the
// 200-byte minimum covers.
std::uint32_t u32_le(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value |= std::uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  return value;
}

std::uint16_t u16_le(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

// True when NAME's extension (after its last dot, not a leading one) is "exe" in any ASCII case.
bool has_exe_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // A dot at position 0 means a name like ".exe" has no extension at all.
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view extension = name.substr(dot + 1);
  // "tool.exe.bak" yields "bak" and "run.ex" yields two letters, so both are rejected here.
  if (extension.size() != 3) return false;
  constexpr std::string_view kExe = "exe";
  for (std::size_t i = 0; i < 3; ++i) {
    char c = extension[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kExe[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::uint16_t> pe_subsystem_in(std::string_view header) {
  const std::uint64_t n = header.size();
  if (n < kShortestHeader) return std::nullopt;
  const std::uint64_t offset = u32_le(header, kHeaderOffsetAt);
  // The sum is taken in 64 bits, so even offset 0xFFFFFFFF cannot wrap. With 1,024 bytes read,
  // offset 930 needs exactly 1,024 and passes; 931 fails.
  if (offset == 0 || offset + kSubsystemAt + 2 > n) return std::nullopt;
  const auto at = static_cast<std::size_t>(offset);
  // substr cannot run past the end, since the check above left at least 94 bytes after the offset.
  if (header.substr(at, kPeSignature.size()) != kPeSignature) return std::nullopt;
  return u16_le(header, at + static_cast<std::size_t>(kSubsystemAt));
}

std::optional<std::uint16_t> read_pe_subsystem(std::string_view path) {
  auto header = platform::read_file_start(path, kPeHeaderReadBytes);
  if (!header) return std::nullopt;
  return pe_subsystem_in(*header);
}

std::vector<std::string> retain_gui_exes(std::vector<std::string> paths, std::size_t limit,
                                         const SubsystemReader& read) {
  std::vector<std::string> kept;
  for (auto& path : paths) {
    // Checked before reading, so LIMIT 0 reads no header and reading stops right after the
    // LIMIT-th GUI path.
    if (kept.size() >= limit) break;
    // An unreadable file yields nothing, which never equals kGuiSubsystem, so it is dropped; PATHS
    // is owned by value, so its strings can be moved out.
    if (read(path) == kGuiSubsystem) kept.push_back(std::move(path));
  }
  return kept;
}

void collect_exe_files(std::string_view folder, unsigned depth, std::vector<std::string>& out) {
  auto names = platform::list_directory(folder);
  if (!names) return;
  for (const auto& name : *names) {
    std::string path = join_path(folder, name);
    auto info = platform::file_info(path);
    if (!info) continue;
    // Whatever file_info reports as anything other than Folder is treated as a file, so a link is
    // judged only by its name.
    if (info->kind != platform::FileKind::Folder) {
      if (has_exe_extension(name)) out.push_back(std::move(path));
    } else if (depth != 0) {
      collect_exe_files(path, depth - 1, out);
    }
  }
}

}  // namespace vantoro::apps
