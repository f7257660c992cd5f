#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shared/result.h"

// The Windows shell as the programs use it: the component library's apartment, the items of the AppsFolder
// ("shell:AppsFolder", what the start menu lists as applications), indirect strings (SHLoadIndirectString),
// starting a program through the elevation prompt and the shell's picture of an item.
//
// On this machine the AppsFolder and the indirect strings are stand-in files under the system root
// (platform/linux/shell_stand_in.h); the apartment needs no start.
namespace vantoro::platform {

// The component library started on the calling thread as a single-threaded apartment with OLE1 DDE off
// (CoInitializeEx), for the object's life; ended at its end only when this start succeeded. A thread that
// already has another apartment keeps it, and the shell calls still work there.
class ShellApartment {
 public:
  ShellApartment();
  ~ShellApartment();
  ShellApartment(const ShellApartment&) = delete;
  ShellApartment& operator=(const ShellApartment&) = delete;

 private:
  bool started_ = false;
};

// Properties of a shell item that the programs read as text.
enum class ShellProperty {
  LinkTargetParsingPath,  // PKEY_Link_TargetParsingPath: what a start-menu entry's link leads to
  LinkArguments,          // PKEY_Link_Arguments
};

// One item of a shell folder (IShellItem). Failures carry the shell's message and code.
class ShellItem {
 public:
  virtual ~ShellItem() = default;
  // The desktop-absolute parsing name (SIGDN_DESKTOPABSOLUTEPARSING): an application user model id, a
  // known-folder path, ...
  virtual Result<std::string> parsing_name() = 0;
  // The name the user sees (SIGDN_NORMALDISPLAY).
  virtual Result<std::string> display_name() = 0;
  // Whether the item offers its properties (IShellItem2).
  virtual bool has_properties() = 0;
  // The property as text (IShellItem2::GetString); nothing when the item has none or it is no text.
  virtual std::optional<std::string> property_text(ShellProperty property) = 0;
};

// The items of a folder one at a time (IEnumShellItems::Next with a count of 1).
class ShellItemEnumerator {
 public:
  virtual ~ShellItemEnumerator() = default;
  // The next item; nullptr after the last one.
  virtual Result<std::unique_ptr<ShellItem>> next() = 0;
};

// The items of "shell:AppsFolder": the folder's shell item created and bound to its item enumerator.
Result<std::unique_ptr<ShellItemEnumerator>> enumerate_apps_folder();

// The text an indirect string stands for ("@{<package full name>?ms-resource://...}", "@file.dll,-12"),
// as SHLoadIndirectString writes it into a buffer of BUFFER_UNITS UTF-16 units, its terminating NUL
// included, so a longer text is cut. SOURCE counts up to its first NUL.
Result<std::string> load_indirect_string(std::string_view source, std::size_t buffer_units);

// ShellExecuteW(no window, "runas", PROGRAM, PARAMETERS, no working folder, SW_HIDE): above 32 when the
// program was started, else the failure's code (at most 32), as the system answers. The call returns once
// the elevation prompt has been answered.
//
// This machine has no elevation: the program is started directly and detached, PARAMETERS split at blanks.
std::intptr_t shell_execute_runas(std::string_view program, std::string_view parameters);

// Opens URL with the user's default handler for its scheme (ShellExecuteW with the verb "open"). Call on the
// main loop's thread.
//
// On this machine: GIO's default handler for the URI (library vantoro_platform_gui, only the desktop app
// links it).
Status open_url(std::string_view url);

// A picture as the shell's image factory hands it over: premultiplied BGRA, 4 bytes per pixel, rows from
// the top.
struct ShellImage {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::string bgra;
};

// The shell's icon of the item PATH (a file path or "shell:AppsFolder\<id>") at SIZE x SIZE pixels or larger,
// never a thumbnail of its content; nothing when the item does not exist or has no picture.
//
// On this machine the pictures are PNG files of the stand-in shell under <root>/shell/icons/ (see
// docs/architecture.md).
std::optional<ShellImage> render_shell_icon(std::string_view path, std::int32_t size);

}  // namespace vantoro::platform
