/*
 * Tests the shortcut reader: read_shell_link on bytes built by shell_link_bytes from a
 * ShellLinkFile description, and load_shell_link on files written into a temporary root. The tests
 * cover both string encodings, environment targets that replace the local path, the flag that
 * makes the reader skip LinkInfo, cutting texts to the caller's buffers and at their first NUL,
 * and a list of damages at fixed offsets that must each make the read fail.
 */
#include "platform/shell_link.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/linux/shell_link_format.h"
#include "testing/shell_link_writer.h"
#include "testing/temp_root.h"

namespace vantoro::platform {
namespace {

using vantoro::testing::shell_link_bytes;
using vantoro::testing::ShellLinkFile;

// The sizes count the terminating NUL, so the texts come back at most 259, 1023 and 259 characters
// long.
constexpr ShellLinkBuffers kBuffers{.path = 260, .arguments = 1024, .working_directory = 260};

Result<ShellLinkTexts> read(const std::string& bytes) { return read_shell_link(bytes, kBuffers); }

// ASSERT_TRUE returns only from this helper, so after a failed read the three EXPECT_EQ are
// skipped while the calling test goes on.
void expect_texts(const Result<ShellLinkTexts>& texts, std::string_view raw_path, std::string_view arguments,
                  std::string_view working_directory) {
  ASSERT_TRUE(texts.ok()) << texts.message();
  EXPECT_EQ(texts->raw_path, raw_path);
  EXPECT_EQ(texts->arguments, arguments);
  EXPECT_EQ(texts->working_directory, working_directory);
}

TEST(ShellLink, ReadsTheRawPathArgumentsAndWorkingDirectoryInBothStringForms) {
  // Each case runs with the link info and the strings stored both as Unicode and as ANSI; the
  // umlauts check that non-ASCII letters survive both forms.
  for (bool unicode : {true, false}) {
    SCOPED_TRACE(unicode ? "Unicode" : "ANSI");
    ShellLinkFile link{.local_path = R"(C:\Program Files\Märchen\)",
                       .path_suffix = "Märchen.exe",
                       .unicode_link_info = unicode,
                       .unicode_strings = unicode,
                       .description = "Märchen lesen",
                       .relative_path = R"(..\..\Program Files\Märchen\Märchen.exe)",
                       .working_directory = R"(C:\Program Files\Märchen)",
                       .arguments = R"(--sprache "de-CH")",
                       .icon_location = R"(C:\Program Files\Märchen\Märchen.ico)"};
    // The raw path is the local path with the suffix appended; the description, relative path and
    // icon location are written but not read back.
    expect_texts(read(shell_link_bytes(link)), R"(C:\Program Files\Märchen\Märchen.exe)",
                 R"(--sprache "de-CH")", R"(C:\Program Files\Märchen)");
    // Saved with environment references, the raw path keeps them.
    link.environment_target = R"(%ProgramFiles%\Märchen\Märchen.exe)";
    expect_texts(read(shell_link_bytes(link)), R"(%ProgramFiles%\Märchen\Märchen.exe)",
                 R"(--sprache "de-CH")", R"(C:\Program Files\Märchen)");
  }
}

TEST(ShellLink, ALinkWithoutPathOrTextsGivesEmptyTexts) {
  // A link built from an empty description has none of the optional parts, so each text is empty.
  expect_texts(read(shell_link_bytes({})), "", "", "");
  // An empty environment block leaves the local path.
  expect_texts(read(shell_link_bytes({.local_path = R"(C:\Tools\t.exe)", .environment_target = ""})),
               R"(C:\Tools\t.exe)", "", "");
}

TEST(ShellLink, IgnoresLinkInfoWhenTheLinkSaysSo) {
  std::string bytes = shell_link_bytes({.local_path = R"(C:\Tools\t.exe)", .arguments = "-x"});
  // The shift by 8 moves the flag's bit into the second byte of the little-endian flag word, which
  // this code reads at byte 21.
  bytes[21] = static_cast<char>(bytes[21] | (link_flags::kForceNoLinkInfo >> 8));
  // With LinkInfo skipped the raw path is empty, but the arguments are still read from the string
  // data.
  expect_texts(read(bytes), "", "-x", "");
}

TEST(ShellLink, CutsTextsToTheBuffersAndAtTheirFirstNul) {
  // 300 letters after the drive prefix: more than the 259 characters a 260-unit buffer holds.
  const std::string long_folder = R"(C:\)" + std::string(300, 'a');
  const std::string long_arguments(1500, 'b');
  auto texts = read(shell_link_bytes(
      {.local_path = long_folder, .working_directory = long_folder, .arguments = long_arguments}));
  ASSERT_TRUE(texts.ok());
  // Each text is cut to its buffer size minus one unit for the NUL: 259, 259 and 1023 characters.
  EXPECT_EQ(texts->raw_path, long_folder.substr(0, 259));
  EXPECT_EQ(texts->working_directory, long_folder.substr(0, 259));
  EXPECT_EQ(texts->arguments, long_arguments.substr(0, 1023));

  // An embedded NUL ends the text, so "-a\0-b" reads as "-a".
  expect_texts(read(shell_link_bytes({.arguments = std::string("-a\0-b", 5)})), "", "-a", "");
}

// A damage at a given place: the bytes of a good link, changed.
struct Damage {
  // The label printed when that damage still reads.
  const char* what;
  // The byte offset in the good link where the change starts.
  std::size_t at;
  // Written over the good link from that offset, so the damaged link keeps the same length.
  std::string bytes;
};

TEST(ShellLink, ADamagedFileGivesNothing) {
  const ShellLinkFile good{.local_path = R"(C:\Tools\t.exe)",
                           .working_directory = R"(C:\Tools)",
                           .arguments = "-x",
                           .environment_target = R"(%SystemDrive%\Tools\t.exe)"};
  const std::string bytes = shell_link_bytes(good);
  ASSERT_TRUE(read(bytes).ok());
  // These offsets hold only for this particular good link and change with its texts.
  const std::size_t id_list_at = 76;
  const std::size_t link_info_at = id_list_at + 2 + 22;
  const std::size_t link_info_size = 0x24 + 0x11 + 15 + 1 + 30 + 2;
  // 100 + 101 = 201; extra_at then skips 2 + 16 + 2 + 4 = 24 bytes, to 225.
  const std::size_t strings_at = link_info_at + link_info_size;
  const std::size_t extra_at = strings_at + 2 + 16 + 2 + 4;
  const std::vector<Damage> damages = {
      {"header size", 0, std::string("\x4D", 1)},
      {"class id", 4, std::string("\x02", 1)},
      {"item list past the end", id_list_at, std::string("\xFF\xFF", 2)},
      {"item past its list", id_list_at + 2, std::string("\x30\x00", 2)},
      {"item of one byte", id_list_at + 2, std::string("\x01\x00", 2)},
      {"LinkInfo past the end", link_info_at, std::string("\xFF\xFF\x00\x00", 4)},
      {"LinkInfo smaller than its header", link_info_at, std::string("\x10\x00\x00\x00", 4)},
      {"LinkInfo header larger than LinkInfo", link_info_at + 4, std::string("\xFF\x00\x00\x00", 4)},
      {"base path outside LinkInfo", link_info_at + 28, std::string("\xFF\x00\x00\x00", 4)},
      {"base path without its end", link_info_at + 28, std::string("\x64\x00\x00\x00", 4)},
      {"working directory past the end", strings_at, std::string("\xFF\x7F", 2)},
      {"block past the end", extra_at, std::string("\x20\x03\x00\x00", 4)},
      {"block too small for its signature", extra_at, std::string("\x06\x00\x00\x00", 4)},
      {"environment block of the wrong size", extra_at, std::string("\x10\x00\x00\x00", 4)},
  };
  // Each damage is applied to a fresh copy, so each failure comes from that one change alone.
  for (const auto& damage : damages) {
    std::string damaged = bytes;
    damaged.replace(damage.at, damage.bytes.size(), damage.bytes);
    EXPECT_FALSE(read(damaged).ok()) << damage.what;
  }
  // 75 bytes end before the item list at 76.
  EXPECT_FALSE(read(bytes.substr(0, 75)).ok());
  // Cut two bytes into the extra data at 225.
  EXPECT_FALSE(read(bytes.substr(0, extra_at + 2)).ok());
  EXPECT_FALSE(read("").ok());
}

TEST(ShellLink, LoadsAFileAndFailsForOneThatIsNoLink) {
  vantoro::testing::TempRoot root;
  ASSERT_TRUE(vantoro::testing::write_shell_link(R"(C:\Links\Tool.lnk)",
                                                 {.local_path = R"(C:\Tools\t.exe)", .arguments = "-x"}));
  expect_texts(load_shell_link(R"(C:\Links\Tool.lnk)", kBuffers), R"(C:\Tools\t.exe)", "-x", "");
  // A file that is not a shortcut fails, and so does a path where no file exists.
  ASSERT_TRUE(write_file(R"(C:\Links\Text.lnk)", "not a link"));
  EXPECT_FALSE(load_shell_link(R"(C:\Links\Text.lnk)", kBuffers).ok());
  EXPECT_FALSE(load_shell_link(R"(C:\Links\Missing.lnk)", kBuffers).ok());
}

}  // namespace
}  // namespace vantoro::platform
