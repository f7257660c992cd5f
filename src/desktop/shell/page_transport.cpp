/*
 * Turns one page message into at most one action and one reply. accept_channel_message decides
 * first, and its refusal text goes back as an error. invoke is handed to the command dispatcher,
 * whose reply is posted back to the main loop. Window, opener and notification operations are
 * answered at once. Replies take the form {"ok":<json>} or {"error":"<text>"}.
 */
#include "desktop/shell/page_transport.h"

#include "desktop/shell/channel.h"
#include "desktop/shell/main_loop.h"
#include "platform/notifications.h"
#include "platform/shell.h"
#include "shared/json/json.h"

namespace vantoro::desktop {
namespace {

// A successful action resolves with null; a failed one rejects with its message.
std::string answer_of(const Status& status) {
  return status.ok() ? resolved_reply("null") : rejected_reply(status.message());
}

}  // namespace

// result_json must already be JSON: it is inserted without escaping.
std::string resolved_reply(std::string_view result_json) {
  return "{\"ok\":" + std::string(result_json) + "}";
}

// The text is escaped with json::to_string, so quotes or newlines in it keep the reply valid JSON.
std::string rejected_reply(std::string_view text) {
  return "{\"error\":" + json::to_string(std::string(text)) + "}";
}

void PageTransport::handle(std::string_view page_uri, std::string_view message_json, ChannelAnswer answer) {
  auto accepted = accept_channel_message(permissions_, page_uri, message_json);
  if (!accepted.ok()) return answer(rejected_reply(accepted.message()));
  const ChannelRequest& request = *accepted;
  const std::string& operation = request.operation;

  if (operation == kInvokeOperation) {
    commands::dispatch_ui_command(
        request.name, request.arguments, commands_, tasks_, [answer](commands::UiReply reply) {
          std::string text = reply.resolved ? resolved_reply(reply.value) : rejected_reply(reply.value);
          post_to_main_loop([answer, text = std::move(text)] { answer(text); });
        });
    return;
  }
  // Subscriptions live in the page; the app sends every event to it.
  if (operation == "listen") return answer(resolved_reply("null"));
  if (operation == kOpenUrlOperation) return answer(answer_of(platform::open_url(request.url)));
  if (operation == "window.show") return answer(answer_of(app_.show_main_window()));
  if (operation == "window.unminimize") return answer(answer_of(app_.unminimize_main_window()));
  if (operation == "window.setFocus") return answer(answer_of(app_.focus_main_window()));
  if (operation == "window.setAlwaysOnTop")
    return answer(answer_of(app_.set_main_window_always_on_top(request.on_top)));
  // Both permission operations only report the current setting; requestPermission asks nothing of
  // the user.
  if (operation == "notification.isPermissionGranted")
    return answer(resolved_reply(platform::notifications_enabled() ? "true" : "false"));
  if (operation == "notification.requestPermission")
    return answer(resolved_reply(platform::notifications_enabled() ? "\"granted\"" : "\"denied\""));
  if (operation == "notification.show") {
    // Switched off by the user: shown nowhere, as the system does with an app's toasts.
    if (!platform::notifications_enabled()) return answer(resolved_reply("null"));
    return answer(answer_of(app_.notify(request.title, request.body)));
  }
  // Anything that passed the channel but has no branch here still gets exactly one answer, a
  // refusal naming the operation.
  answer(rejected_reply("Nicht erlaubte Operation: " + operation));
}

}  // namespace vantoro::desktop
