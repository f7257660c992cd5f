/*
 * Serializes a ShellLinkFile into Shell Link bytes and writes them to a Windows path.
 * shell_link_bytes derives the header flags from which optional parts are set, then appends those
 * parts in the format's fixed order. Small helpers write little-endian integers, counted or
 * null-terminated strings in UTF-16 or the ANSI code page, the LinkInfo structure and the
 * environment-variable block.
 */
#include "testing/shell_link_writer.h"

#include <cstdint>

#include "platform/ansi.h"
#include "platform/files.h"
#include "platform/linux/shell_link_format.h"
#include "platform/utf16.h"
#include "platform/winpath.h"

namespace vantoro::testing {

namespace {

namespace flags = platform::link_flags;

constexpr std::uint32_t kArchiveAttribute = 0x20;
constexpr std::uint32_t kShowNormal = 1;
constexpr std::uint32_t kFixedDrive = 3;
// Four 32-bit fields and the one-byte empty label: 4 × 4 + 1 = 17 bytes.
constexpr std::uint32_t kVolumeIdSize = 0x11;
// The label follows the four 32-bit fields, 16 bytes into the VolumeID.
constexpr std::uint32_t kVolumeLabelOffset = 0x10;
// "This PC" as the first item of a target's item list: size, type, sort index and its CLSID.
constexpr std::string_view kThisPcItem{
    "\x14\x00\x1F\x50\xE0\x4F\xD0\x20\xEA\x3A\x69\x10\xA2\xD8\x08\x00\x2B\x30\x30\x9D", 20};

// Little-endian: 0x1234 becomes the bytes 0x34, 0x12.
void put_u16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

void put_u32(std::string& out, std::uint32_t value) {
  put_u16(out, static_cast<std::uint16_t>(value & 0xFFFF));
  put_u16(out, static_cast<std::uint16_t>(value >> 16));
}

void put_units(std::string& out, std::u16string_view units) {
  for (char16_t unit : units) put_u16(out, unit);
}

std::string terminated_ansi(std::string_view text) { return platform::to_ansi(text) + '\0'; }

// Each UTF-16 unit takes two bytes, and a zero unit ends the text.
std::string terminated_unicode(std::string_view text) {
  std::string out;
  put_units(out, platform::to_utf16(text));
  put_u16(out, 0);
  return out;
}

std::string link_info(const ShellLinkFile& link) {
  const std::uint32_t header_size =
      link.unicode_link_info ? platform::kLinkInfoHeaderSizeUnicode : platform::kLinkInfoHeaderSize;
  std::string volume_id;
  put_u32(volume_id, kVolumeIdSize);
  put_u32(volume_id, kFixedDrive);
  put_u32(volume_id, 0x1234ABCD);  // serial number
  put_u32(volume_id, kVolumeLabelOffset);
  volume_id += '\0';  // no label

  const std::string base = terminated_ansi(*link.local_path);
  const std::string suffix = terminated_ansi(link.path_suffix);
  // Offsets count from the start of LinkInfo. With a four-character ASCII path and no suffix, the
  // base sits at header+17 and the suffix's lone null at header+22. With Unicode, the Unicode base
  // follows at header+23 and its suffix at header+33.
  const std::uint32_t volume_at = header_size;
  const auto base_at = static_cast<std::uint32_t>(volume_at + volume_id.size());
  const auto suffix_at = static_cast<std::uint32_t>(base_at + base.size());
  std::string unicode_parts;
  std::uint32_t base_unicode_at = 0, suffix_unicode_at = 0;
  if (link.unicode_link_info) {
    base_unicode_at = static_cast<std::uint32_t>(suffix_at + suffix.size());
    unicode_parts = terminated_unicode(*link.local_path);
    suffix_unicode_at = static_cast<std::uint32_t>(base_unicode_at + unicode_parts.size());
    unicode_parts += terminated_unicode(link.path_suffix);
  }
  // The size covers the whole structure, including its own header.
  const auto size = static_cast<std::uint32_t>(header_size + volume_id.size() + base.size() + suffix.size() +
                                               unicode_parts.size());

  std::string out;
  put_u32(out, size);
  put_u32(out, header_size);
  put_u32(out, platform::kVolumeIdAndLocalBasePath);
  put_u32(out, volume_at);
  put_u32(out, base_at);
  put_u32(out, 0);  // no network share
  put_u32(out, suffix_at);
  // The two Unicode offsets exist only in the longer header, matching header_size above.
  if (link.unicode_link_info) {
    put_u32(out, base_unicode_at);
    put_u32(out, suffix_unicode_at);
  }
  return out + volume_id + base + suffix + unicode_parts;
}

void put_string_data(std::string& out, std::string_view text, bool unicode) {
  if (unicode) {
    const std::u16string units = platform::to_utf16(text);
    // The count is in characters, not bytes: a UTF-16 text of 5 units gives count 5 and 10 bytes
    // of data, and no terminating null follows.
    put_u16(out, static_cast<std::uint16_t>(units.size()));
    put_units(out, units);
  } else {
    const std::string bytes = platform::to_ansi(text);
    put_u16(out, static_cast<std::uint16_t>(bytes.size()));
    out += bytes;
  }
}

std::string environment_block(std::string_view target) {
  std::string out;
  put_u32(out, platform::kEnvironmentBlockSize);
  put_u32(out, platform::kEnvironmentBlockSignature);
  // Both fields have a fixed size. The text is cut one unit short of it and padded with nulls, so
  // it always ends in a null.
  std::string ansi = platform::to_ansi(target).substr(0, platform::kEnvironmentTargetUnits - 1);
  ansi.resize(platform::kEnvironmentTargetUnits, '\0');
  out += ansi;
  std::u16string unicode = platform::to_utf16(target).substr(0, platform::kEnvironmentTargetUnits - 1);
  unicode.resize(platform::kEnvironmentTargetUnits, u'\0');
  put_units(out, unicode);
  return out;
}

}  // namespace

std::string shell_link_bytes(const ShellLinkFile& link) {
  std::uint32_t link_flags = 0;
  // Each flag tells a reader which optional part follows, so the flags must match the parts
  // written below.
  const auto flag_if = [&](bool present, std::uint32_t flag) {
    if (present) link_flags |= flag;
  };
  flag_if(link.id_list, flags::kHasLinkTargetIdList);
  flag_if(link.local_path.has_value(), flags::kHasLinkInfo);
  flag_if(link.description.has_value(), flags::kHasName);
  flag_if(link.relative_path.has_value(), flags::kHasRelativePath);
  flag_if(link.working_directory.has_value(), flags::kHasWorkingDir);
  flag_if(link.arguments.has_value(), flags::kHasArguments);
  flag_if(link.icon_location.has_value(), flags::kHasIconLocation);
  flag_if(link.unicode_strings, flags::kIsUnicode);
  flag_if(link.environment_target.has_value(), flags::kHasExpString);

  std::string out;
  put_u32(out, platform::kShellLinkHeaderSize);
  out += platform::kShellLinkClsid;
  put_u32(out, link_flags);
  put_u32(out, kArchiveAttribute);
  out.append(24, '\0');  // creation, access and write times
  put_u32(out, 0);       // file size
  put_u32(out, 0);       // icon index
  put_u32(out, kShowNormal);
  out.append(12, '\0');  // hot key and reserved fields

  if (link.id_list) {
    // The list size counts the 20-byte item and the two-byte zero that ends the list, which makes
    // 22.
    put_u16(out, static_cast<std::uint16_t>(kThisPcItem.size() + 2));
    out += kThisPcItem;
    put_u16(out, 0);
  }
  if (link.local_path) out += link_info(link);
  // StringData parts must appear in this order, and absent ones are left out.
  for (const auto* text : {&link.description, &link.relative_path, &link.working_directory, &link.arguments,
                           &link.icon_location}) {
    if (*text) put_string_data(out, **text, link.unicode_strings);
  }
  if (link.environment_target) out += environment_block(*link.environment_target);
  put_u32(out, 0);  // the terminal block
  return out;
}

Status write_shell_link(std::string_view win_path, const ShellLinkFile& link) {
  // Folders are made only when the path has a parent. A failure there is returned without writing
  // the file.
  if (auto parent = platform::win_parent(win_path)) {
    if (auto made = platform::create_directories(*parent); !made) return made;
  }
  return platform::write_file(win_path, shell_link_bytes(link));
}

}  // namespace vantoro::testing
