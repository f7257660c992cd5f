#pragma once

#include <string>
#include <string_view>

// The toast that announces a planned lesson shortly before it starts, with one button to decline it.
namespace vantoro::desktop::toasts {

inline constexpr std::string_view kUpcomingTitle = "Fokus-Session beginnt gleich";
inline constexpr std::string_view kSkipLabel = "Teilnahme absagen";
// The button's argument; any other activation (a click on the toast itself) brings up the window.
inline constexpr std::string_view kSkipArgument = "skip";
// The event the skip is reported with, the occurrence key as its payload.
inline constexpr std::string_view kSkippedEvent = "upcoming-session-skipped";

// What the toast shows: a long, silent toast with its title, its body and one button.
struct UpcomingToast {
  std::string title;
  std::string body;
  bool long_duration = true;
  bool silent = true;
  std::string button_label;
  std::string button_argument;

  bool operator==(const UpcomingToast&) const = default;
};

// "Die Session für CLASS_NAME beginnt um STARTS_AT_LABEL.", both inserted as given.
UpcomingToast upcoming_session_toast(std::string_view class_name, std::string_view starts_at_label);

// The toast in Windows' toast schema, every text XML-escaped.
std::string toast_xml(const UpcomingToast& toast);

// TEXT with "&", "<", ">", '"' and "'" as XML entities.
std::string xml_escape(std::string_view text);

}  // namespace vantoro::desktop::toasts
