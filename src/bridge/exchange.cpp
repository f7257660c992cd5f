/*
 * Sends one request line over a newly opened pipe connection and reads back one reply line.
 * fetch_reply_line first opens through open_with_retries, which pauses on the injected clock
 * between failed attempts. write_all then pushes the request until every byte is taken, and
 * read_line gathers bytes up to the first newline or end of stream and checks them as UTF-8. Any
 * step's error text becomes the result. The connection's unique_ptr lives only inside
 * fetch_reply_line, so it is destroyed on every return path.
 */
#include "bridge/exchange.h"

#include "shared/text/utf8.h"

namespace vantoro::bridge {
namespace {

constexpr std::string_view kBlockedPrefix = "Service blockiert: ";
constexpr std::string_view kWriteStalled = "failed to write whole buffer";
constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";

Result<std::unique_ptr<PipeConnection>> open_with_retries(PipeOpener& pipe, platform::Clock& clock,
                                                          const ExchangeSettings& settings) {
  // Attempts count from 1, so the pause runs only after attempts that are not the last. With 12
  // attempts that gives 11 pauses; with open_attempts of 1 or less, the first failure returns at
  // once.
  for (int attempt = 1;; ++attempt) {
    auto connection = pipe.open();
    if (connection.ok()) return connection;
    // Every kind of failure is retried alike: pipe missing, all instances busy, access denied.
    if (attempt >= settings.open_attempts)
      return make_error(std::string(kBlockedPrefix) + connection.message());
    clock.sleep_for(settings.open_pause);
  }
}

Status write_all(PipeConnection& connection, std::string_view bytes) {
  while (!bytes.empty()) {
    auto put = connection.write(bytes);
    if (!put.ok()) return put.error();
    // A write that takes nothing would leave bytes unchanged and loop forever, so it is reported
    // as a stall instead.
    if (*put == 0) return make_error(std::string(kWriteStalled));
    bytes.remove_prefix(*put);
  }
  return {};
}

Result<std::string> read_line(PipeConnection& connection, std::size_t buffer_bytes) {
  std::string line;
  std::string buffer(buffer_bytes, '\0');
  // Marks where the newline search resumes. After a first chunk "{\"Web" of 5 bytes, the next
  // search starts at offset 5 and skips bytes already searched.
  std::size_t searched = 0;
  for (;;) {
    auto got = connection.read(buffer);
    if (!got.ok()) return got.error();
    // The service closed its end; whatever was gathered so far, even nothing, is the reply.
    if (*got == 0) break;
    line.append(buffer.data(), *got);
    const auto end = line.find('\n', searched);
    if (end != std::string::npos) {
      // Bytes after the line end belong to no reply of ours.
      line.resize(end + 1);
      break;
    }
    searched = line.size();
  }
  // The check covers the whole line, so a character split across two reads passes, but one cut off
  // by the end of stream fails.
  if (!text::is_valid_utf8(line)) return make_error(std::string(kNotUtf8));
  return line;
}

}  // namespace

Result<std::string> fetch_reply_line(PipeOpener& pipe, platform::Clock& clock,
                                     const ExchangeSettings& settings, std::string_view request_line) {
  auto connection = open_with_retries(pipe, clock, settings);
  if (!connection.ok()) return connection.error();
  if (auto sent = write_all(**connection, request_line); !sent) return sent.error();
  return read_line(**connection, settings.read_buffer_bytes);
}

}  // namespace vantoro::bridge
