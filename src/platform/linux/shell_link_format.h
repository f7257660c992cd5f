#pragma once

#include <cstdint>
#include <string_view>

#include "platform/shell_link.h"

// The Shell Link binary file format, as far as a link's path, arguments and working directory go: the
// header with its link flags, the target's item list (skipped), LinkInfo (local base path and common path
// suffix, in the ANSI code page or Unicode), StringData (Unicode or ANSI) and the extra data blocks, of which
// the environment-variable block holds the raw path. Every size and offset is checked against the bytes
// before anything is read there; a file that breaks one is damaged and gives nothing.
namespace vantoro::platform {

// The header's link flags.
namespace link_flags {
inline constexpr std::uint32_t kHasLinkTargetIdList = 1u << 0;
inline constexpr std::uint32_t kHasLinkInfo = 1u << 1;
inline constexpr std::uint32_t kHasName = 1u << 2;
inline constexpr std::uint32_t kHasRelativePath = 1u << 3;
inline constexpr std::uint32_t kHasWorkingDir = 1u << 4;
inline constexpr std::uint32_t kHasArguments = 1u << 5;
inline constexpr std::uint32_t kHasIconLocation = 1u << 6;
inline constexpr std::uint32_t kIsUnicode = 1u << 7;
inline constexpr std::uint32_t kForceNoLinkInfo = 1u << 8;
inline constexpr std::uint32_t kHasExpString = 1u << 9;
}  // namespace link_flags

inline constexpr std::uint32_t kShellLinkHeaderSize = 0x4C;
// CLSID_ShellLink {00021401-0000-0000-C000-000000000046} as stored (the first three fields little-endian).
inline constexpr std::string_view kShellLinkClsid{
    "\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16};
// LinkInfo flags, header sizes and the environment-variable block.
inline constexpr std::uint32_t kVolumeIdAndLocalBasePath = 1u << 0;
inline constexpr std::uint32_t kLinkInfoHeaderSize = 0x1C;
inline constexpr std::uint32_t kLinkInfoHeaderSizeUnicode = 0x24;
inline constexpr std::uint32_t kEnvironmentBlockSignature = 0xA0000001;
inline constexpr std::uint32_t kEnvironmentBlockSize = 0x314;
inline constexpr std::size_t kEnvironmentTargetUnits = 260;

// The link's texts from the bytes of a .lnk file.
Result<ShellLinkTexts> read_shell_link(std::string_view bytes, const ShellLinkBuffers& buffers);

}  // namespace vantoro::platform
