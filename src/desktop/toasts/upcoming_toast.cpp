/*
 * Builds the upcoming-lesson toast from its fixed texts and renders it as Windows toast XML,
 * escaping every inserted text so that class names containing markup characters stay literal.
 */
#include "desktop/toasts/upcoming_toast.h"

namespace vantoro::desktop::toasts {

UpcomingToast upcoming_session_toast(std::string_view class_name, std::string_view starts_at_label) {
  UpcomingToast toast;
  toast.title = kUpcomingTitle;
  // Class and time are inserted unescaped here, so "3a & 3b" stays as it is; escaping happens only
  // in toast_xml.
  toast.body =
      "Die Session für " + std::string(class_name) + " beginnt um " + std::string(starts_at_label) + ".";
  toast.button_label = kSkipLabel;
  toast.button_argument = kSkipArgument;
  return toast;
}

// Escaping works byte by byte, so UTF-8 sequences pass through unchanged, and "a<b" becomes
// "a&lt;b".
std::string xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string toast_xml(const UpcomingToast& toast) {
  std::string xml = "<toast";
  // The long and silent flags each add their markup only when set.
  if (toast.long_duration) xml += " duration=\"long\"";
  xml += "><visual><binding template=\"ToastGeneric\"><text>" + xml_escape(toast.title) + "</text><text>" +
         xml_escape(toast.body) + "</text></binding></visual>";
  if (toast.silent) xml += "<audio silent=\"true\"/>";
  // The single button activates in the foreground and carries the skip argument.
  xml += "<actions><action content=\"" + xml_escape(toast.button_label) + "\" arguments=\"" +
         xml_escape(toast.button_argument) + "\" activationType=\"foreground\"/></actions></toast>";
  return xml;
}

}  // namespace vantoro::desktop::toasts
