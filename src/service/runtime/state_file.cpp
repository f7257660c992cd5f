/*
 * Reads, checks and replaces the service's state files. Every read first passes
 * readable_by_service and every write first passes held_by_service, so nothing is touched where
 * the service's place checks refuse. read_state_file and state_file_exists sort what stands at a
 * path by platform::file_info: folders are only logged, while links and other non-files are
 * renamed to PATH plus kCorruptSuffix by keep_damaged_file_aside. Writers run through
 * write_past_link, which moves a link at the opened name aside with keep_link_aside and tries once
 * more. replace_state_file writes the temporary file, keeps a refused old file aside, then renames
 * the temporary file over the target.
 */
#include "service/runtime/state_file.h"

#include "platform/files.h"
#include "platform/registry.h"
#include "service/runtime/service_log.h"
#include "service/runtime/settings.h"
#include "service/runtime/state_dir.h"

namespace vantoro::service {
namespace {

std::string_view file_name(std::string_view path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Used by both read_state_file and state_file_exists; the folder itself is left in place and
// nothing is renamed.
void log_folder(std::string_view path) {
  log_error("[persist] An der Stelle von " + std::string(file_name(path)) +
            " liegt ein Ordner; er wird wie eine fehlende Datei behandelt.");
}

// Whether PATH lies where the service may read or write it in place (state_dir.h); logged when not.
Status held_by_service(std::string_view path) {
  // The refusal is logged and then returned unchanged, so callers can pass the same error upward.
  Status held = check_service_file(path);
  if (!held) log_error("[persist] " + held.message());
  return held;
}

// Whether PATH may be read. Before the service's folder exists its files are missing, which is nothing to
// log; the folder is not looked through then either.
bool readable_by_service(std::string_view path) {
  // The result wraps a bool. An error is logged and counts as unreadable; a false value reads as
  // unreadable with no log line.
  auto there = service_file_may_be_there(path);
  if (!there) log_error("[persist] " + there.message());
  return there && *there;
}

}  // namespace

StateFileRead read_state_file(std::string_view path) {
  // A refused or absent place returns the default StateFileRead, which is Kind::Missing with empty
  // text.
  if (!readable_by_service(path)) return {};
  auto info = platform::file_info(path);
  // A file_info failure, such as nothing standing at PATH, also reads as Missing.
  if (!info) return {};
  switch (info->kind) {
    case platform::FileKind::Folder:
      log_folder(path);
      return {.kind = StateFileRead::Kind::Folder, .text = {}};
    case platform::FileKind::Link:
      // The link is renamed rather than followed, so the read never reaches its target, and the
      // caller sees Missing.
      keep_damaged_file_aside(path, "eine Verknüpfung statt einer Datei");
      return {};
    case platform::FileKind::Other:
      keep_damaged_file_aside(path, "keine gewöhnliche Datei");
      return {};
    case platform::FileKind::File:
      break;
  }
  // Only an ordinary file reaches the read. A failed read still counts as Missing, and nothing is
  // kept aside for it.
  auto text = platform::read_file(path);
  if (!text) return {};
  return {.kind = StateFileRead::Kind::Text, .text = std::move(*text)};
}

// Unlike read_state_file, a link or other non-file counts as existing here and is left where it
// is.
bool state_file_exists(std::string_view path) {
  if (!readable_by_service(path)) return false;
  auto info = platform::file_info(path);
  if (!info) return false;
  if (info->kind == platform::FileKind::Folder) {
    log_folder(path);
    return false;
  }
  return true;
}

void keep_damaged_file_aside(std::string_view path, std::string_view reason) {
  const std::string name(file_name(path));
  const std::string aside = std::string(path) + std::string(kCorruptSuffix);
  // On a failed rename the file stays where it was, and the log line carries both REASON and the
  // rename's error.
  if (auto moved = platform::rename_file(path, aside); !moved) {
    log_error("[persist] " + name + " ist beschädigt (" + std::string(reason) +
              ") und konnte nicht beiseitegelegt werden: " + moved.message());
    return;
  }
  std::string line = "[persist] " + name + " ist beschädigt und wurde als " + name +
                     std::string(kCorruptSuffix) + " beiseitegelegt";
  // An empty REASON ends the line with a period; otherwise the reason follows a colon.
  log_error(reason.empty() ? line + "." : line + ": " + std::string(reason));
}

bool keep_link_aside(std::string_view path) {
  auto info = platform::file_info(path);
  // Only a link is moved. An unreadable place or any other kind returns false, which tells
  // write_past_link not to retry.
  if (!info || info->kind != platform::FileKind::Link) return false;
  const std::string name(file_name(path));
  if (auto moved = platform::rename_file(path, std::string(path) + std::string(kCorruptSuffix)); !moved) {
    log_error("[persist] An der Stelle von " + name +
              " liegt eine Verknüpfung, die nicht beiseitegelegt werden konnte: " + moved.message());
    return false;
  }
  log_error(link_kept_aside_message(name, name + std::string(kCorruptSuffix)));
  return true;
}

Status write_service_file(std::string_view path, std::string_view data) {
  // The place check runs before any open, and a refusal is returned without trying the write.
  if (Status held = held_by_service(path); !held) return held;
  return write_past_link(path, [&] { return platform::write_file(path, data); });
}

Status write_service_file_atomic(std::string_view path, std::string_view data) {
  // The temporary file sits next to the target as PATH plus .tmp, for example plans.json.tmp.
  return write_service_file_replacing(path, data, std::string(path) + ".tmp");
}

Status write_service_file_replacing(std::string_view path, std::string_view data, std::string_view tmp_path) {
  // Only the temporary file is opened; the rename replaces a link at PATH itself, never its target.
  if (Status held = held_by_service(tmp_path); !held) return held;
  // The link handling and retry apply to tmp_path, because that is the name write_file_replacing
  // opens.
  return write_past_link(tmp_path, [&] { return platform::write_file_replacing(path, data, tmp_path); });
}

Result<platform::HeldFile> hold_service_file(std::string_view path) {
  if (Status held = held_by_service(path); !held) return held.error();
  // The file is opened past a link just like a plain write, so a link at PATH is moved aside
  // before the single retry.
  return write_past_link(path, [&] { return platform::HeldFile::open(path); });
}

void keep_aside_if_damaged(std::string_view path, const StateFileCheck& check) {
  if (!check_service_folders(path)) return;  // nothing is moved in a folder that is not the service's
  // A link at PATH is moved aside without being read. Missing places, folders and other kinds are
  // left as they are.
  auto info = platform::file_info(path);
  if (info && info->kind == platform::FileKind::Link) {
    keep_link_aside(path);
    return;
  }
  if (!info || info->kind != platform::FileKind::File) return;
  auto text = platform::read_file(path);
  if (!text) return;
  // CHECK's message becomes the reason in the log line, so the log says why the old text was
  // refused.
  if (auto readable = check(*text); !readable) keep_damaged_file_aside(path, readable.message());
}

Status replace_state_file(const StateFileWriter& writer, std::string_view data) {
  // The temporary file is written first. If that fails, the target is untouched and nothing is
  // kept aside.
  if (auto written = write_service_file(writer.tmp_path, data); !written) {
    log_error(writer.tmp_failed_line);
    return written;
  }
  // A folder in the place is left: the rename fails, and that failure is reported.
  keep_aside_if_damaged(writer.path, writer.check);
  // The rename comes after the keep-aside step, so refused old content already lies at its
  // .corrupt name; a failed rename is logged with the prefix and returned.
  if (auto renamed = platform::rename_file(writer.tmp_path, writer.path); !renamed) {
    log_error(std::string(writer.rename_failed_prefix) + renamed.message());
    return renamed;
  }
  return {};
}

void log_damaged_registry_hives() {
  // Installs a callback in the platform registry layer; each call logs what was damaged and the
  // name it was kept under.
  platform::set_damaged_hive_notice([](const std::string& kept_as, const std::string& what) {
    log_error("[registry] " + what + "; beiseitegelegt als " + kept_as);
  });
}

}  // namespace vantoro::service
