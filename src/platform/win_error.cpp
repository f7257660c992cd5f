/*
 * Turns Windows error codes into the English system messages and back. win_error_message looks a
 * code up in a fixed table and falls back to "Unknown error.". win_error appends " (os error N)"
 * to that message. error_code parses that suffix back out of an Error's message, so a code
 * survives being carried as text.
 */
#include "platform/win_error.h"

#include <charconv>
#include <string>
#include <string_view>

namespace vantoro::platform {

namespace {

// One table row: a Windows error code and its fixed English message.
struct Message {
  std::uint32_t code;
  const char* text;
};

// Searched front to back by win_error_message; the first row with a matching code wins, and a code
// missing here gets the fallback text.
constexpr Message kMessages[] = {
    {0, "The operation completed successfully."},
    {kErrorFileNotFound, "The system cannot find the file specified."},
    {kErrorAccessDenied, "Access is denied."},
    {kErrorSharingViolation,
     "The process cannot access the file because it is being used by another process."},
    {kErrorInvalidParameter, "The parameter is incorrect."},
    {kErrorCallNotImplemented, "This function is not supported on this system."},
    {kErrorBadFileType, "The file type being saved or retrieved has been blocked."},
    {kErrorNoToken, "An attempt was made to reference a token that does not exist."},
    {kErrorInvalidServiceControl, "The requested control is not valid for this service."},
    {kErrorServiceRequestTimeout,
     "The service did not respond to the start or control request in a timely fashion."},
    {kErrorServiceAlreadyRunning, "An instance of the service is already running."},
    {kErrorServiceDisabled,
     "The service cannot be started, either because it is disabled or because it has no enabled devices "
     "associated "
     "with it."},
    {kErrorServiceDoesNotExist, "The specified service does not exist as an installed service."},
    {kErrorServiceCannotAcceptControl, "The service cannot accept control messages at this time."},
    {kErrorServiceNotActive, "The service has not been started."},
    {kErrorFailedServiceControllerConnect,
     "The service process could not connect to the service controller."},
    {kErrorProcessAborted, "The process terminated unexpectedly."},
    {kErrorServiceMarkedForDelete, "The specified service has been marked for deletion."},
    {kErrorServiceExists, "The specified service already exists."},
    {kErrorResourceNameNotFound, "The specified resource name cannot be found in the image file."},
    {kErrorEvtInvalidQuery, "The specified query is invalid."},
    {kErrorEvtChannelNotFound, "The specified channel could not be found."},
};

// Both win_error and error_code use this marker, so the written form and the parsed form cannot
// drift apart.
constexpr std::string_view kCodeOpen = " (os error ";

}  // namespace

const char* win_error_message(std::uint32_t code) {
  for (const auto& m : kMessages) {
    if (m.code == code) return m.text;
  }
  return "Unknown error.";
}

// For example, code 5 gives "Access is denied. (os error 5)". An unknown code 7 gives "Unknown
// error. (os error 7)", which error_code still reads back as 7.
Error win_error(std::uint32_t code) {
  return make_error(std::string(win_error_message(code)) + std::string(kCodeOpen) + std::to_string(code) +
                    ")");
}

std::optional<std::uint32_t> error_code(const Error& error) {
  std::string_view text = error.message;
  // rfind takes the last marker, so a message that already contains " (os error " earlier still
  // yields the trailing code.
  const std::size_t open = text.rfind(kCodeOpen);
  if (open == std::string_view::npos || !text.ends_with(')')) return std::nullopt;
  std::string_view digits = text.substr(open + kCodeOpen.size());
  // Drops the closing ')' checked above, leaving only the text that should be digits.
  digits.remove_suffix(1);
  std::uint32_t code = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code);
  // Fails when there are no digits, when a non-digit is left over, or when the number overflows 32
  // bits. An example of a non-digit is "(os error 5x)".
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return code;
}

}  // namespace vantoro::platform
