/*
 * Finds ".lnk" files in five folders named through environment variables and turns each one into
 * AppEvidence. scan_shortcut_source first collects every file path, then resolves them inside one
 * ShellApartment. resolve_shortcut loads the link, expands its target when it contains "%" and
 * fills name, executable, raw target, arguments and working folder. collect_shortcut_files walks a
 * tree depth-first with an explicit stack instead of recursion.
 */
#include "apps/shortcut_source.h"

#include <array>

#include "apps/pathutil.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/shell.h"
#include "platform/shell_link.h"
#include "shared/text/unicode.h"

namespace vantoro::apps {

namespace {

struct ShortcutFolder {
  std::string_view variable;
  std::string_view relative_path;
};

// A variable the environment lacks skips its folder; the user's and machine's folders are listed
// in this order.
constexpr std::array<ShortcutFolder, 5> kFolders = {{
    {"APPDATA", R"(Microsoft\Windows\Start Menu\Programs)"},
    {"APPDATA", R"(Microsoft\Internet Explorer\Quick Launch\User Pinned\TaskBar)"},
    {"ProgramData", R"(Microsoft\Windows\Start Menu\Programs)"},
    {"USERPROFILE", "Desktop"},
    {"PUBLIC", "Desktop"},
}};

// The sizes of the buffers the link's getters fill.
constexpr platform::ShellLinkBuffers kBuffers{.path = 260, .arguments = 1024, .working_directory = 260};

// The extension of a file NAME: after its last "."; a name that only starts with "." has none.
std::string_view extension_of(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

// "App.lnk" gives "App"; ".lnk" and a name without a dot stay whole.
std::string_view stem_of(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string_view file_name_of(std::string_view path) {
  const std::size_t separator = path.find_last_of("\\/");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

// Returns the text untrimmed when it holds anything besides white space.
std::optional<std::string> present(std::string text) {
  if (text::trim_white_space(text).empty()) return std::nullopt;
  return text;
}

}  // namespace

void collect_shortcut_files(std::string_view folder, std::vector<std::string>& out) {
  // One frame per folder being walked: its path, its listing and how far the walk has come in it.
  struct Frame {
    std::string path;
    std::vector<std::string> names;
    std::size_t next = 0;
  };
  std::vector<Frame> stack;
  // A folder that cannot be listed is never pushed, so the loop only sees frames with a listing.
  const auto enter = [&stack](std::string path) {
    auto names = platform::list_directory(path);
    if (names) stack.push_back({std::move(path), std::move(*names)});
  };
  enter(std::string(folder));
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.names.size()) {
      stack.pop_back();
      continue;
    }
    // Advanced before a subfolder is entered, so the parent resumes after this entry once the
    // subfolder's frame is popped.
    const std::string& name = frame.names[frame.next++];
    std::string path = join_path(frame.path, name);
    auto info = platform::file_info(path);
    if (!info) continue;
    if (info->kind == platform::FileKind::Folder) {
      enter(std::move(path));  // invalidates FRAME
    } else if (text::to_lower(extension_of(name)) == "lnk") {
      out.push_back(std::move(path));
    }
  }
}

std::optional<AppEvidence> resolve_shortcut(std::string_view path, const EnvironmentLookup& environment) {
  auto link = platform::load_shell_link(path, kBuffers);
  if (!link) return std::nullopt;
  std::string target = std::move(link->raw_path);
  if (target.find('%') != std::string::npos)
    target = platform::expand_environment_strings(target, environment);

  // The origin is the shortcut's own path, with invalid bytes replaced.
  AppEvidence evidence(lossy_text(path), AppSource::Shortcuts);
  evidence.set_name(lossy_text(stem_of(file_name_of(path))));
  // A blank target sets neither executable nor raw target; a present target is stored as it came,
  // not trimmed.
  if (auto present_target = present(target)) {
    // The raw target is set either way; only a target ending in ".exe" in any case also becomes
    // the executable.
    if (text::to_lower(*present_target).ends_with(".exe")) evidence.set_exe(*present_target);
    evidence.set_raw_target(*present_target);
  }
  evidence.set_arguments(link->arguments);
  // AppEvidence then keeps the working folder only if it exists.
  if (present(link->working_directory)) evidence.set_install_dir(link->working_directory);
  return evidence;
}

std::vector<AppEvidence> scan_shortcut_source(const EnvironmentLookup& environment) {
  std::vector<std::string> files;
  for (const auto& folder : kFolders) {
    if (auto base = environment(folder.variable))
      collect_shortcut_files(join_path(*base, folder.relative_path), files);
  }
  // Constructed after the walk and kept until return, so it spans every resolve_shortcut call.
  const platform::ShellApartment apartment;
  std::vector<AppEvidence> out;
  for (const auto& file : files) {
    // A link that fails to load is dropped without a trace in the result.
    if (auto evidence = resolve_shortcut(file, environment)) out.push_back(std::move(*evidence));
  }
  return out;
}

}  // namespace vantoro::apps
