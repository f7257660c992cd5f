#include "platform/linux/shell_link_format.h"

#include <optional>

#include "platform/ansi.h"
#include "platform/utf16.h"

namespace vantoro::platform {

namespace {

const Error kDamaged{"Die Verknüpfung ist beschädigt"};

std::uint16_t u16_at(std::string_view bytes, std::size_t pos) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[pos]) |
                                    static_cast<unsigned char>(bytes[pos + 1]) << 8);
}

std::uint32_t u32_at(std::string_view bytes, std::size_t pos) {
  return std::uint32_t{u16_at(bytes, pos)} | std::uint32_t{u16_at(bytes, pos + 2)} << 16;
}

// Reads forward through BYTES; every read is checked against what is left.
class Cursor {
 public:
  explicit Cursor(std::string_view bytes) : bytes_(bytes) {}

  std::size_t position() const { return pos_; }
  std::size_t left() const { return bytes_.size() - pos_; }

  std::optional<std::string_view> take(std::size_t count) {
    if (count > left()) return std::nullopt;
    std::string_view out = bytes_.substr(pos_, count);
    pos_ += count;
    return out;
  }
  std::optional<std::uint16_t> u16() {
    auto field = take(2);
    return field ? std::optional(u16_at(*field, 0)) : std::nullopt;
  }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

std::u16string units_of(std::string_view bytes) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(u16_at(bytes, 2 * i));
  return units;
}

// Texts as a getter hands them over: up to the first NUL, cut to the caller's buffer.
std::string as_handed_over(std::u16string_view units, std::size_t buffer_units) {
  units = units.substr(0, units.find(u'\0'));
  return cut_to_utf16_units(from_utf16(units), buffer_units == 0 ? 0 : buffer_units - 1);
}

// The NUL-terminated string at OFFSET inside BLOCK, in the ANSI code page or as UTF-16; nothing when it
// does not end inside the block.
std::optional<std::u16string> terminated_string(std::string_view block, std::uint32_t offset, bool unicode) {
  if (offset >= block.size()) return std::nullopt;
  std::string_view rest = block.substr(offset);
  if (!unicode) {
    const std::size_t end = rest.find('\0');
    if (end == std::string_view::npos) return std::nullopt;
    return to_utf16(from_ansi(rest.substr(0, end)));
  }
  for (std::size_t i = 0; i + 1 < rest.size(); i += 2) {
    if (u16_at(rest, i) == 0) return units_of(rest.substr(0, i));
  }
  return std::nullopt;
}

// The item list of the link's target, which this reader does not interpret: a size, then items each
// starting with their own size, ended by an empty one.
bool skip_id_list(Cursor& cursor) {
  auto size = cursor.u16();
  if (!size) return false;
  auto list = cursor.take(*size);
  if (!list) return false;
  std::size_t pos = 0;
  while (true) {
    if (list->size() - pos < 2) return false;
    const std::uint16_t item = u16_at(*list, pos);
    if (item == 0) return true;
    if (item < 2 || item > list->size() - pos) return false;
    pos += item;
  }
}

// The local path LinkInfo holds, the base path followed by the common path suffix; nothing for a link to
// a network share.
Result<std::optional<std::u16string>> read_link_info(Cursor& cursor) {
  auto size_field = cursor.take(4);
  if (!size_field) return kDamaged;
  const std::uint32_t size = u32_at(*size_field, 0);
  if (size < kLinkInfoHeaderSize || size - 4 > cursor.left()) return kDamaged;
  const std::string_view block(size_field->data(), size);
  (void)cursor.take(size - 4);

  const std::uint32_t header_size = u32_at(block, 4);
  if (header_size < kLinkInfoHeaderSize || header_size > size) return kDamaged;
  if ((u32_at(block, 8) & kVolumeIdAndLocalBasePath) == 0) return std::optional<std::u16string>();

  const bool unicode_offsets = header_size >= kLinkInfoHeaderSizeUnicode;
  const std::uint32_t base_unicode = unicode_offsets ? u32_at(block, 28) : 0;
  const std::uint32_t suffix_unicode = unicode_offsets ? u32_at(block, 32) : 0;
  auto base = base_unicode != 0 ? terminated_string(block, base_unicode, true)
                                : terminated_string(block, u32_at(block, 16), false);
  auto suffix = suffix_unicode != 0 ? terminated_string(block, suffix_unicode, true)
                                    : terminated_string(block, u32_at(block, 24), false);
  if (!base || !suffix) return kDamaged;
  return std::optional(*base + *suffix);
}

// One StringData text: a count of characters, then the characters (two bytes each when Unicode).
std::optional<std::u16string> read_string_data(Cursor& cursor, bool unicode) {
  auto count = cursor.u16();
  if (!count) return std::nullopt;
  auto characters = cursor.take(unicode ? std::size_t{*count} * 2 : *count);
  if (!characters) return std::nullopt;
  return unicode ? units_of(*characters) : to_utf16(from_ansi(*characters));
}

// The target of the environment-variable block among the extra data blocks, or an empty text.
std::optional<std::u16string> read_extra_data(Cursor& cursor) {
  std::u16string target;
  while (cursor.left() > 0) {
    auto size_field = cursor.take(4);
    if (!size_field) return std::nullopt;
    const std::uint32_t size = u32_at(*size_field, 0);
    if (size < 4) break;  // the terminal block
    if (size < 8 || size - 4 > cursor.left()) return std::nullopt;
    const std::string_view block(size_field->data(), size);
    (void)cursor.take(size - 4);
    if (u32_at(block, 4) != kEnvironmentBlockSignature) continue;
    if (size != kEnvironmentBlockSize) return std::nullopt;
    const std::string_view ansi = block.substr(8, kEnvironmentTargetUnits);
    const std::u16string unicode = units_of(block.substr(8 + kEnvironmentTargetUnits));
    target = unicode.substr(0, unicode.find(u'\0'));
    if (target.empty()) target = to_utf16(from_ansi(ansi.substr(0, ansi.find('\0'))));
  }
  return target;
}

}  // namespace

Result<ShellLinkTexts> read_shell_link(std::string_view bytes, const ShellLinkBuffers& buffers) {
  Cursor cursor(bytes);
  auto header = cursor.take(kShellLinkHeaderSize);
  if (!header || u32_at(*header, 0) != kShellLinkHeaderSize || header->substr(4, 16) != kShellLinkClsid) {
    return kDamaged;
  }
  const std::uint32_t flags = u32_at(*header, 20);
  const auto has = [flags](std::uint32_t flag) { return (flags & flag) != 0; };

  if (has(link_flags::kHasLinkTargetIdList) && !skip_id_list(cursor)) return kDamaged;
  std::optional<std::u16string> local_path;
  if (has(link_flags::kHasLinkInfo)) {
    auto info = read_link_info(cursor);
    if (!info) return info.error();
    local_path = std::move(*info);
    if (has(link_flags::kForceNoLinkInfo)) local_path.reset();
  }

  const bool unicode = has(link_flags::kIsUnicode);
  std::u16string working_directory, arguments;
  for (std::uint32_t flag : {link_flags::kHasName, link_flags::kHasRelativePath, link_flags::kHasWorkingDir,
                             link_flags::kHasArguments, link_flags::kHasIconLocation}) {
    if (!has(flag)) continue;
    auto text = read_string_data(cursor, unicode);
    if (!text) return kDamaged;
    if (flag == link_flags::kHasWorkingDir) working_directory = std::move(*text);
    if (flag == link_flags::kHasArguments) arguments = std::move(*text);
  }

  auto environment_target = read_extra_data(cursor);
  if (!environment_target) return kDamaged;

  // The raw path keeps the environment references the link was saved with; without them it is the local path.
  std::u16string raw_path = has(link_flags::kHasExpString) ? *environment_target : std::u16string();
  if (raw_path.empty() && local_path) raw_path = *local_path;

  return ShellLinkTexts{
      .raw_path = as_handed_over(raw_path, buffers.path),
      .arguments = as_handed_over(arguments, buffers.arguments),
      .working_directory = as_handed_over(working_directory, buffers.working_directory),
  };
}

}  // namespace vantoro::platform
