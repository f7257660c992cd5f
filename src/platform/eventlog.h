#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "shared/result.h"

// The Windows System event log, read with an XPath query (EvtQuery on the channel "System", forward, then
// EvtNext and EvtRender as event XML).
//
// On this machine the log is a folder of stand-in records, <root>/eventlog/System/: one rendered event XML
// per file, the log's order being the byte order of the file names. The stand-in answers the query "*" and
// the query of a list of providers from a time on:
//   *[System[Provider[@Name='A' or @Name='B'] and TimeCreated[@SystemTime>='2026-09-01T08:00:00.000Z']]]
// Any other query is refused. A missing folder is a missing channel; a record that cannot be read (a folder
// in a file's place) fails the query when it is reached.
namespace vantoro::platform {

inline constexpr std::size_t kNoEventLimit = std::numeric_limits<std::size_t>::max();

// At most LIMIT rendered records matching QUERY, oldest first; any failure other than the end of the records
// fails the whole query.
Result<std::vector<std::string>> query_system_log(std::string_view query, std::size_t limit = kNoEventLimit);

// Writes TEXT as an error event of SOURCE to the Application log, for what a program without a console must
// tell a person (a service that the service manager started has none): RegisterEventSourceW(nullptr, SOURCE),
// then ReportEventW with EVENTLOG_ERROR_TYPE, event id 1 and TEXT as its one string. Here one record file in
// <root>/eventlog/Application/, rendered as the System log's records are, TEXT in its EventData.
//
// No source is registered (no EventLog\Application\<SOURCE> key): its EventMessageFile would have to name a
// file with a message-table resource, which this build cannot make. The event log takes an unknown source
// into the Application log all the same, and Event Viewer shows the record as "The description for Event ID 1
// from source <SOURCE> cannot be found. ..." and, under "The following information was included with the
// event:", TEXT as the event's inserted string.
Status report_error_event(std::string_view source, std::string_view text);

}  // namespace vantoro::platform
