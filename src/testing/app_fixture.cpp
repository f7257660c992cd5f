#include "testing/app_fixture.h"

#include <filesystem>
#include <vector>

#include "platform/files.h"
#include "platform/linux/shell_stand_in.h"
#include "platform/paths.h"
#include "platform/winpath.h"
#include "testing/pe_file.h"
#include "testing/shell_link_writer.h"

namespace vantoro::testing {

namespace {

using platform::RegValue;

// The user profile that all per-user folders and variables below are derived from.
constexpr std::string_view kUser = R"(C:\Users\schueler)";
constexpr std::string_view kRoaming = R"(C:\Users\schueler\AppData\Roaming)";
constexpr std::string_view kLocal = R"(C:\Users\schueler\AppData\Local)";
constexpr std::string_view kPrograms =
    R"(C:\Users\schueler\AppData\Roaming\Microsoft\Windows\Start Menu\Programs)";
constexpr std::string_view kTaskBar =
    R"(C:\Users\schueler\AppData\Roaming\Microsoft\Internet Explorer\Quick Launch\User Pinned\TaskBar)";
constexpr std::string_view kCommonPrograms = R"(C:\ProgramData\Microsoft\Windows\Start Menu\Programs)";
constexpr std::string_view kDesktop = R"(C:\Users\schueler\Desktop)";
constexpr std::string_view kPublicDesktop = R"(C:\Users\Public\Desktop)";
constexpr std::string_view kWindowsApps = R"(C:\Program Files\WindowsApps)";

// The registry key prefixes end in a backslash, so an entry's name is appended directly.
constexpr std::string_view kUninstall = R"(HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\)";
constexpr std::string_view kUninstall32 =
    R"(HKLM\SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall\)";
constexpr std::string_view kUserUninstall = R"(HKCU\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\)";
constexpr std::string_view kAppPaths = R"(HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\)";
constexpr std::string_view kUserAppPaths = R"(HKCU\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\)";
constexpr std::string_view kPackages =
    R"(HKCU\Software\Classes\Local Settings\Software\Microsoft\Windows\CurrentVersion\AppModel\Repository\Packages\)";

// Joins with a single backslash; FOLDER must not already end in one. For example, ("C:\\A",
// "b.exe") gives C:\A\b.exe.
std::string joined(std::string_view folder, std::string_view name) {
  return std::string(folder) + "\\" + std::string(name);
}

// A manifest with one <Application> per entry of APPS, whose attributes and visual elements are given as
// text.
struct ManifestEntry {
  // Both strings are pasted into the XML unescaped, so they must already be valid attribute text.
  std::string start_tag_attributes;
  std::string visual_attributes;
};

// The display name is also pasted unescaped. Every application gets the same entry point and logo,
// and only its attributes vary between entries.
std::string manifest_text(std::string_view package_display_name, const std::vector<ManifestEntry>& apps) {
  std::string text = R"(<?xml version="1.0" encoding="utf-8"?>
<Package xmlns="http://schemas.microsoft.com/appx/manifest/foundation/windows10"
         xmlns:uap="http://schemas.microsoft.com/appx/manifest/uap/windows10">
  <Properties>
    <DisplayName>)" + std::string(package_display_name) +
                     R"(</DisplayName>
  </Properties>
  <Applications>
)";
  for (const auto& app : apps) {
    text += "    <Application " + app.start_tag_attributes + R"( EntryPoint="Windows.FullTrustApplication">
      <uap:VisualElements )" +
            app.visual_attributes + R"( Square150x150Logo="Assets\Logo.png"/>
    </Application>
)";
  }
  return text + "  </Applications>\n</Package>\n";
}

// Writes the computer, keeping the first failure.
class Writer {
 public:
  explicit Writer(platform::Registry& registry) : registry_(registry) {}

  // Executables default to GUI programs; console ones are asked for explicitly.
  void exe(std::string_view path, const PeFile& file = PeFile::gui()) { keep(write_pe_file(path, file)); }
  void file(std::string_view path, std::string_view text) {
    // The parent folder is everything before the last backslash, so PATH must contain one.
    keep(platform::create_directories(path.substr(0, path.rfind('\\'))));
    keep(platform::write_file(path, text));
  }
  void folder(std::string_view path) { keep(platform::create_directories(path)); }
  void value(std::string_view key, std::string_view name, std::string text) {
    keep(registry_.set_value(key, name, RegValue::sz(std::move(text))));
  }
  void key(std::string_view key) { keep(registry_.create_key(key)); }
  void link(std::string_view path, const ShellLinkFile& link) { keep(write_shell_link(path, link)); }
  // A package registered for the user, in FOLDER when given, else in the default package root.
  void package(std::string_view full_name, std::optional<std::string> folder,
               std::optional<std::string> display_name, std::optional<std::string> manifest) {
    const std::string key_path = std::string(kPackages) + std::string(full_name);
    key(key_path);
    if (folder) value(key_path, "PackageRootFolder", *folder);
    if (display_name) value(key_path, "DisplayName", *display_name);
    // Without a FOLDER, the manifest goes into the default folder under WindowsApps, but
    // PackageRootFolder stays unset.
    if (manifest)
      file(joined(folder.value_or(joined(kWindowsApps, full_name)), "AppxManifest.xml"), *manifest);
  }
  // A symbolic link at PATH to TARGET: a junction to a folder, or a file link whose target is gone.
  void symbolic_link(std::string_view path, std::string_view target) {
    auto host_link = platform::host_path(path);
    auto host_target = platform::host_path(target);
    // A path with no host equivalent is recorded as a failure rather than skipped silently.
    if (!host_link || !host_target) return keep(make_error("no host path for the link"));
    std::error_code error;
    // create_symlink does not require the target to exist, which is how a link to a missing
    // program is made.
    std::filesystem::create_symlink(*host_target, *host_link, error);
    // A link already in place means the root was written before; the message tells the user to
    // delete it or name a fresh root.
    if (error == std::errc::file_exists) {
      keep(make_error(*host_link +
                      " besteht schon: die Fixture braucht eine frische Root; diese zuerst löschen "
                      "oder eine andere nennen"));
    } else if (error) {
      keep(make_error("link " + *host_link + ": " + error.message()));
    }
  }

  Status status() const { return status_; }

 private:
  // The status starts as success, and only the first failure replaces it, so later failures never
  // hide the earliest cause.
  void keep(const Status& status) {
    if (status_ && !status) status_ = status;
  }

  platform::Registry& registry_;
  Status status_;
};

// These are the paths the fixture writes under, exposed to the scan. The CSV path lies in the Temp
// folder, which build_app_fixture creates for that reason.
std::map<std::string, std::string> environment() {
  return {
      {"USERPROFILE", std::string(kUser)},
      {"APPDATA", std::string(kRoaming)},
      {"LOCALAPPDATA", std::string(kLocal)},
      {"TEMP", joined(kLocal, "Temp")},
      {"ProgramData", R"(C:\ProgramData)"},
      {"PUBLIC", R"(C:\Users\Public)"},
      {"ProgramFiles", R"(C:\Program Files)"},
      {"ProgramFiles(x86)", R"(C:\Program Files (x86))"},
      {"WINDIR", R"(C:\Windows)"},
      {"SystemRoot", R"(C:\Windows)"},
      {"VANTORO_APP_SCAN_CSV", joined(kLocal, R"(Temp\vantoro-apps.csv)")},
  };
}

// Covers a machine-wide Uninstall entry whose icon carries a ",0" index suffix and whose uninstall
// command is quoted, an App Paths entry with a Path value, a common start-menu shortcut and an
// AppsFolder item pointing at the executable. The console helper lies in the same folder as the
// main program.
void firefox(Writer& w, std::vector<platform::AppsFolderStandInItem>& items) {
  const std::string folder = R"(C:\Program Files\Mozilla Firefox)";
  const std::string exe = joined(folder, "firefox.exe");
  w.exe(exe);
  w.exe(joined(folder, R"(uninstall\helper.exe)"));
  w.exe(joined(folder, "pingsender.exe"), PeFile::console());
  const std::string key = std::string(kUninstall) + "Mozilla Firefox 121.0 (x64 de)";
  w.value(key, "DisplayName", "Mozilla Firefox (x64 de)");
  w.value(key, "DisplayIcon", exe + ",0");
  w.value(key, "InstallLocation", folder);
  w.value(key, "UninstallString", "\"" + folder + R"(\uninstall\helper.exe")");
  w.value(std::string(kAppPaths) + "firefox.exe", "", exe);
  w.value(std::string(kAppPaths) + "firefox.exe", "Path", folder);
  w.link(joined(kCommonPrograms, "Firefox.lnk"), {.local_path = exe, .working_directory = folder});
  items.push_back({.parsing_name = "308046B0AF4A39CB", .display_name = "Firefox", .link_target = exe});
}

void notepad_plus_plus(Writer& w) {
  const std::string folder = R"(C:\Program Files (x86)\Notepad++)";
  w.exe(joined(folder, "notepad++.exe"));
  w.exe(joined(folder, "uninstall.exe"));
  w.exe(joined(folder, R"(updater\GUP.exe)"));
  // The entry sits in the 32-bit view of the registry.
  const std::string key = std::string(kUninstall32) + "Notepad++";
  w.value(key, "DisplayName", "Notepad++ (32-bit x86)");
  w.value(key, "DisplayIcon", joined(folder, "notepad++.exe"));
  w.value(key, "UninstallString", "\"" + folder + R"(\uninstall.exe")");
  // Pinned to the taskbar by an older shell: ANSI texts, the target kept with its variable.
  w.link(joined(kTaskBar, "Notepad++.lnk"),
         {.local_path = joined(folder, "notepad++.exe"),
          .unicode_link_info = false,
          .unicode_strings = false,
          .working_directory = folder,
          .environment_target = R"(%ProgramFiles(x86)%\Notepad++\notepad++.exe)"});
}

// A per-user install whose shortcut starts a launcher with arguments naming the real program,
// which is kept in a versioned subfolder.
void geogebra(Writer& w) {
  const std::string folder = joined(kLocal, "GeoGebra_6");
  w.exe(joined(folder, "Update.exe"));
  w.exe(joined(folder, R"(app-6.0.800\GeoGebra.exe)"));
  w.file(joined(folder, "app.ico"), "icon");
  const std::string key = std::string(kUserUninstall) + "GeoGebra_6";
  w.value(key, "DisplayName", "GeoGebra Classic 6");
  w.value(key, "DisplayIcon", joined(folder, "app.ico"));
  w.value(key, "InstallLocation", folder);
  w.value(key, "UninstallString", "\"" + folder + R"(\Update.exe" --uninstall)");
  w.link(joined(kPrograms, R"(GeoGebra\GeoGebra Classic 6.lnk)"),
         {.local_path = joined(folder, "Update.exe"),
          .working_directory = folder,
          .arguments = R"(--processStart "GeoGebra.exe")"});
}

// Registers three user packages. Notes has an indirect display name, two applications (one hidden
// from the app list, one whose path uses a forward slash) and a resolved string for its AppName
// resource. Paint has only a manifest in the default folder. Broken has no manifest at all.
void packages(Writer& w, std::vector<platform::AppsFolderStandInItem>& items,
              std::map<std::string, std::string>& strings) {
  const std::string notes = "Example.Notes_2.1.0.0_x64__8a7b6c5d4e3f2";
  const std::string notes_folder = joined(kWindowsApps, notes);
  w.exe(joined(notes_folder, "Notes.exe"));
  w.exe(joined(notes_folder, R"(bin\NotesSync.exe)"), PeFile::console());
  w.package(notes, notes_folder, "@{" + notes + "?ms-resource://Example.Notes/resources/PackageName}",
            manifest_text("ms-resource:PackageName",
                          {{R"(Id="App" Executable="Notes.exe")", R"(DisplayName="ms-resource:AppName")"},
                           {R"(Id="Sync" Executable="bin/NotesSync.exe")",
                            R"(DisplayName="Notes Sync" AppListEntry="none")"}}));
  // Only AppName gets a resolved string; PackageName has none.
  strings["@{" + notes + "?ms-resource://Example.Notes/resources/AppName}"] = "Notizen";
  // The parsing name joins the first and last parts of the full name, followed by "!" and the
  // application Id.
  items.push_back({.parsing_name = "Example.Notes_8a7b6c5d4e3f2!App", .display_name = "Notizen"});

  // A package whose folder this account may not look into: the manifest is there, the program is not.
  const std::string paint = "Example.Paint_1.4.0.0_x64__q4d96b2w5wcc2";
  w.package(paint, std::nullopt, "Paint Studio",
            manifest_text("Paint Studio",
                          {{R"(Id="Paint" Executable="PaintApp.exe")", R"(DisplayName="Paint Studio")"}}));
  items.push_back({.parsing_name = "Example.Paint_q4d96b2w5wcc2!Paint", .display_name = "Paint Studio"});

  // A package without manifest gives nothing; a full name without "_" no family.
  w.package("Example.Broken_1.0.0.0_x64__1a2b3c4d5e6f7", std::nullopt, "Broken", std::nullopt);
}

void libreoffice(Writer& w, std::vector<platform::AppsFolderStandInItem>& items) {
  const std::string folder = R"(C:\Program Files\LibreOffice)";
  w.exe(joined(folder, R"(program\soffice.exe)"));
  w.exe(joined(folder, R"(program\swriter.exe)"));
  w.exe(joined(folder, R"(program\python.exe)"), PeFile::console());
  // This entry has no DisplayIcon, and its InstallLocation ends in a backslash, unlike the others.
  const std::string key = std::string(kUninstall) + "{2C6D1B16-5B3A-4C8E-9E1B-7A3D5F0C8B21}";
  w.value(key, "DisplayName", "LibreOffice 7.6.4.1");
  w.value(key, "InstallLocation", folder + "\\");
  w.value(key, "UninstallString", "MsiExec.exe /I{2C6D1B16-5B3A-4C8E-9E1B-7A3D5F0C8B21}");
  const std::string writer = joined(folder, R"(program\swriter.exe)");
  // The item's target is quoted and has arguments, matching the shortcut written below.
  items.push_back(
      {.parsing_name = R"({6D809377-6AF0-444B-8957-A3773F02200E}\LibreOffice\program\swriter.exe)",
       .display_name = "LibreOffice Writer",
       .link_target = "\"" + writer + "\"",
       .link_arguments = "--writer"});
  w.link(joined(kCommonPrograms, R"(LibreOffice 7.6\LibreOffice Writer.lnk)"),
         {.local_path = writer, .working_directory = joined(folder, "program"), .arguments = "--writer"});
}

// Python is found only through a per-user App Paths entry and a shortcut; it has no Uninstall
// entry.
void python(Writer& w) {
  const std::string folder = joined(kLocal, R"(Programs\Python\Python312)");
  w.exe(joined(folder, "python.exe"), PeFile::console());
  w.exe(joined(folder, "pythonw.exe"));
  w.value(std::string(kUserAppPaths) + "python.exe", "", joined(folder, "python.exe"));
  w.link(joined(kPrograms, R"(Python 3.12\Python 3.12 (64-bit).lnk)"),
         {.local_path = joined(folder, "python.exe"), .working_directory = folder});
}

void desktop(Writer& w, std::vector<platform::AppsFolderStandInItem>& items) {
  // An installer left in Downloads that the student keeps on the desktop.
  const std::string setup = joined(kUser, R"(Downloads\LernSetup.exe)");
  w.exe(setup);
  w.link(joined(kDesktop, "Lernprogramm einrichten.lnk"), {.local_path = setup});
  // Three levels below the start menu, with an upper-case extension; the backup beside it is no shortcut.
  const std::string zirkel = R"(C:\Program Files\Zirkel\Zirkel.exe)";
  w.exe(zirkel);
  const std::string geometry = joined(kPrograms, R"(Schule\Mathematik\Geometrie)");
  w.link(joined(geometry, "Zirkel.LNK"), {.local_path = zirkel});
  w.link(joined(geometry, "Zirkel.lnk.bak"), {.local_path = zirkel});
  // A junction below the desktop is not walked into.
  w.link(R"(C:\Projekte\Geheim.lnk)", {.local_path = R"(C:\Projekte\geheim.exe)"});
  w.exe(R"(C:\Projekte\geheim.exe)");
  // C:\Projekte and its contents are written first, so the link points to an existing folder.
  w.symbolic_link(joined(kDesktop, "Projekte"), R"(C:\Projekte)");

  // The public desktop: a website, a folder, a script, a damaged file.
  w.file(R"(C:\Users\Public\Favorites\Schulportal.url)",
         "[InternetShortcut]\r\nURL=https://portal.example.ch/\r\n");
  w.link(joined(kPublicDesktop, "Schulportal.lnk"),
         {.local_path = R"(C:\Users\Public\Favorites\Schulportal.url)"});
  w.folder(R"(C:\Users\Public\Documents\Unterlagen)");
  w.link(joined(kPublicDesktop, "Unterlagen.lnk"), {.local_path = R"(C:\Users\Public\Documents\Unterlagen)"});
  w.file(R"(C:\Users\Public\Documents\Stundenplan.bat)", "@echo off\r\nstart stundenplan.html\r\n");
  w.link(joined(kPublicDesktop, "Stundenplan.lnk"),
         {.local_path = R"(C:\Users\Public\Documents\Stundenplan.bat)"});
  // A file with a .lnk name that holds only a few bytes followed by text, not a complete shortcut.
  w.file(joined(kPublicDesktop, "Kaputt.lnk"), std::string("L\0\0\0", 4) + "damaged");
  items.push_back({.parsing_name = "Schulportal",
                   .display_name = "Schulportal",
                   .link_target = "https://portal.example.ch/"});
  items.push_back({});
}

// The Rechtschreibtrainer entry has InstallLocation but no icon and no uninstall command.
void more_programs(Writer& w) {
  // Found through its folder alone; its name has quotes, which the CSV doubles.
  const std::string trainer = joined(kLocal, R"(Programs\Rechtschreibtrainer)");
  w.exe(joined(trainer, "Trainer.exe"));
  w.exe(joined(trainer, R"(tools\Wortliste.exe)"));
  const std::string key = std::string(kUserUninstall) + "Rechtschreibtrainer";
  w.value(key, "DisplayName", R"(Rechtschreibtrainer "Zürich")");
  w.value(key, "InstallLocation", trainer);
  // Uninstalled, but its entry stayed behind.
  const std::string old_key = std::string(kUninstall) + "OldTool";
  w.value(old_key, "DisplayName", "Old Tool");
  // The icon points to an executable that is never written.
  w.value(old_key, "DisplayIcon", R"(C:\Program Files\OldTool\oldtool.exe)");
  // A chat program whose update was cut off: the launcher is there, the program only a link to nothing.
  const std::string chat = joined(kLocal, "Klassenchat");
  w.exe(joined(chat, "Update.exe"));
  // The launcher exists, but the program file is a link to a path that is never created.
  w.symbolic_link(joined(chat, "Klassenchat.exe"), joined(chat, R"(app-2.1.0\Klassenchat.exe)"));
  w.link(joined(kPrograms, "Klassenchat.lnk"),
         {.local_path = joined(chat, "Update.exe"), .arguments = "--processStart Klassenchat.exe"});
  // The shell, which is never offered.
  w.exe(R"(C:\Windows\explorer.exe)");
  w.value(std::string(kAppPaths) + "explorer.exe", "", R"(C:\Windows\explorer.exe)");
}

// Program I of the generated ones, through the sources in turn.
void generated_program(Writer& w, std::size_t i, std::vector<platform::AppsFolderStandInItem>& items) {
  // Package programs come from indices whose last digit is 3; all other indices become classic
  // installs. For example, i=30 gives C:\Program Files\Vendor30\App30 with a 32-bit key (30%5==0),
  // an icon (even), a shortcut (30%3==0), no AppsFolder item (30%4 is 2) and an App Paths entry
  // (30%6==0).
  const std::string id = std::to_string(i);
  if (i % 10 == 3) {
    std::string publisher = std::to_string(i);
    // The publisher part is padded to 13 characters with 'p': for 23 it becomes eleven p's
    // followed by 23.
    publisher.insert(0, 13 - publisher.size(), 'p');
    const std::string full_name = "Gen.App" + id + "_1.0.0.0_x64__" + publisher;
    const std::string folder = joined(kWindowsApps, full_name);
    w.exe(joined(folder, "App" + id + ".exe"));
    w.package(full_name, folder, "Gen App " + id,
              manifest_text("Gen App " + id, {{R"(Id="App" Executable="App)" + id + R"(.exe")",
                                               R"(DisplayName="Gen App )" + id + "\""}}));
    items.push_back(
        {.parsing_name = "Gen.App" + id + "_" + publisher + "!App", .display_name = "Gen App " + id});
    return;
  }
  // i%40 spreads programs over 40 vendor folders.
  const std::string folder = R"(C:\Program Files\Vendor)" + std::to_string(i % 40) + R"(\App)" + id;
  const std::string exe = joined(folder, "App" + id + ".exe");
  w.exe(exe);
  w.exe(joined(folder, "unins000.exe"));
  w.exe(joined(folder, "helper.exe"), PeFile::console());
  w.exe(joined(folder, R"(bin\plugin.exe)"));
  const std::string key = std::string(i % 5 == 0 ? kUninstall32 : kUninstall) + "App" + id;
  w.value(key, "DisplayName", "Application " + id);
  w.value(key, "InstallLocation", folder);
  w.value(key, "UninstallString", "\"" + folder + R"(\unins000.exe" /SILENT)");
  if (i % 2 == 0) w.value(key, "DisplayIcon", "\"" + exe + "\",0");
  if (i % 3 == 0) w.link(joined(kPrograms, R"(Vendor\Application )" + id + ".lnk"), {.local_path = exe});
  if (i % 4 == 1)
    items.push_back(
        {.parsing_name = "Vendor.App" + id, .display_name = "Application " + id, .link_target = exe});
  if (i % 6 == 0) w.value(std::string(kAppPaths) + "App" + id + ".exe", "", exe);
}

}  // namespace

Result<std::map<std::string, std::string>> build_app_fixture(platform::Registry& registry,
                                                             const AppFixtureOptions& options) {
  // Every builder shares W, so a failure anywhere is kept until the check near the end.
  Writer w(registry);
  std::vector<platform::AppsFolderStandInItem> items;
  std::map<std::string, std::string> strings;
  firefox(w, items);
  notepad_plus_plus(w);
  geogebra(w);
  packages(w, items, strings);
  libreoffice(w, items);
  python(w);
  desktop(w, items);
  more_programs(w);
  // Creates Temp so that the scan's CSV path has an existing folder.
  w.folder(joined(kLocal, "Temp"));
  // Indices start at kHandMadeApps, so installed_apps counts the hand-made programs too; any value
  // up to kHandMadeApps generates nothing.
  for (std::size_t i = kHandMadeApps; i < options.installed_apps; ++i) generated_program(w, i, items);
  if (auto written = platform::write_apps_folder_stand_in({.items = std::move(items)}); !written)
    return written.error();
  if (auto written = platform::write_indirect_strings_stand_in(strings); !written) return written.error();
  if (!w.status()) return w.status().error();
  return environment();
}

std::optional<std::string> find_variable(const std::map<std::string, std::string>& environment,
                                         std::string_view name) {
  // A linear search through the map in sorted order; if two names differ only in letter case, the
  // first in that order wins. For example, "appdata" finds the APPDATA entry.
  for (const auto& [variable, value] : environment) {
    if (platform::win_lower(variable) == platform::win_lower(name)) return value;
  }
  return std::nullopt;
}

}  // namespace vantoro::testing
