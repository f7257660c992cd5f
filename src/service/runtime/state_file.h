#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "shared/json/json.h"
#include "shared/result.h"

// Reading and replacing the service's state files so that damage is never lost silently: a folder in a
// file's place reads as no file (and says so), and a file its reader refuses is kept beside its place as
// <name>.corrupt (the latest one only) before a writer replaces it. Nothing is read or written where
// check_service_file (state_dir.h) refuses: that is logged at ERROR, and reads as a missing file or fails.
namespace vantoro::service {

// Whether a text is one the file's reader takes: the reader's error otherwise.
using StateFileCheck = std::function<Status(std::string_view text)>;

// What a state file's place holds.
struct StateFileRead {
  enum class Kind { Missing, Folder, Text };
  Kind kind = Kind::Missing;
  std::string text;  // for Kind::Text
};

// Reads the state file at PATH. A file that cannot be read counts as missing; a folder in its place is
// logged at ERROR (callers that meet one at every start read it once per start); a link or anything else
// that is not a file is kept aside as damage (see keep_damaged_file_aside) and counts as missing.
StateFileRead read_state_file(std::string_view path);

// Whether a file is at PATH; a folder in its place is logged at ERROR and counts as none.
bool state_file_exists(std::string_view path);

// Moves the damaged file at PATH to PATH.corrupt (replacing an earlier one) and logs that at ERROR, with
// REASON unless that is empty (when the reader has logged it already).
void keep_damaged_file_aside(std::string_view path, std::string_view reason);

// Keeps the file at PATH aside (as above) when it is a file that CHECK refuses, or a link (which is not
// followed); a missing or unreadable file, or a folder, stays as it is.
void keep_aside_if_damaged(std::string_view path, const StateFileCheck& check);

// Every file the service writes is opened without following a link at its place (platform/files.h). A link
// found there is moved to <name>.corrupt (replacing an earlier one) and logged at ERROR; whether one was.
bool keep_link_aside(std::string_view path);

// Runs WRITE, which opens the file at PATH; when that failed because a link lies at PATH, the link is kept
// aside and WRITE runs once more (a link put back meanwhile makes it fail again, never followed).
template <class Write>
auto write_past_link(std::string_view path, const Write& write) -> decltype(write()) {
  auto written = write();
  if (!written && keep_link_aside(path)) return write();
  return written;
}

// platform::write_file, platform::write_file_atomic, platform::write_file_replacing and
// platform::HeldFile::open, each past a link.
Status write_service_file(std::string_view path, std::string_view data);
Status write_service_file_atomic(std::string_view path, std::string_view data);
Status write_service_file_replacing(std::string_view path, std::string_view data, std::string_view tmp_path);
Result<platform::HeldFile> hold_service_file(std::string_view path);

// The reading of a record from a file that only this service writes: a key that names no field is refused
// like a missing required one, so that a damaged member name does not read as a file without that member.
template <class T>
Result<T> read_own_record(std::string_view text) {
  return json::from_text<T>(text, json::UnknownFields::Refuse);
}

// A state file that only this service writes, and the reader that takes what its writer can have written
// (the record read strictly, and the values checked that the record's types do not settle).
template <class T>
struct OwnStateFile {
  std::string_view path;
  Result<T> (*read)(std::string_view text) = &read_own_record<T>;
};

// The record in FILE, or none when it is missing or damaged. A text that the file's reader refuses is kept
// aside (see keep_damaged_file_aside, with the reader's message), so the next write cannot make the loss
// final without a trace.
template <class T>
std::optional<T> load_own_state_file(const OwnStateFile<T>& file) {
  StateFileRead found = read_state_file(file.path);
  if (found.kind != StateFileRead::Kind::Text) return std::nullopt;
  Result<T> read = file.read(found.text);
  if (!read) {
    keep_damaged_file_aside(file.path, read.message());
    return std::nullopt;
  }
  return *std::move(read);
}

// Replaces FILE with VALUE as compact JSON through PATH.tmp (flushed to disk), keeping what it held aside
// first when the file's reader refuses it.
template <class T>
Status replace_own_state_file(const OwnStateFile<T>& file, const T& value) {
  keep_aside_if_damaged(file.path, [&file](std::string_view text) -> Status {
    auto read = file.read(text);
    if (!read) return read.error();
    return {};
  });
  return write_service_file_atomic(file.path, json::to_string(value));
}

// How a state file is replaced, and what is logged when that fails.
struct StateFileWriter {
  std::string_view path;
  std::string_view tmp_path;
  std::string_view tmp_failed_line;       // logged when the temporary file cannot be written
  std::string_view rename_failed_prefix;  // followed by the system's error
  StateFileCheck check;                   // what the file's reader takes
};

// Writes DATA to the temporary file and moves it over the file. What the file held is kept aside first when
// its reader would refuse it. A failure is logged and returned; the file then stays as it was.
Status replace_state_file(const StateFileWriter& writer, std::string_view data);

// Has the machine's registry log the damaged hive files it keeps aside (once each, before a change replaces
// it).
void log_damaged_registry_hives();

}  // namespace vantoro::service
