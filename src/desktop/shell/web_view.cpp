/*
 * Builds and runs the app's WebKitGTK web view: a private web context with its own data folders,
 * the app scheme served from the asset cache, the transport script injected into app-origin top
 * frames, and a message handler that can reply. Page messages reach setup.on_message as JSON text
 * together with the page's address, and the answer callback returns the reply to the page's
 * pending promise. Events go the other way through deliver_event, and run_async_function evaluates
 * page code and reports its JSON result. Navigation and new-window decisions follow the context's
 * permissions, while window creation and page permission requests are refused. The callbacks hold
 * the address of setup_, so it must stay in place for the view's lifetime; the class is not
 * copyable.
 */
#include "desktop/shell/web_view.h"

#include <webkit2/webkit2.h>

#include "desktop/shell/channel.h"
#include "desktop/shell/transport_script.h"

namespace vantoro::desktop {
namespace {

// Every refusal and every missing asset, whatever its reason, reaches the page as not-found with
// MESSAGE as its text.
void finish_with_error(WebKitURISchemeRequest* request, const std::string& message) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Requests of the app's scheme: only the app's own host, answered from the embedded front end.
void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* setup = static_cast<WebViewSetup*>(data);
  // A request for the app's scheme but another origin is refused before the cache is asked.
  if (origin_of(webkit_uri_scheme_request_get_uri(request)) != setup->context.app_origin)
    return finish_with_error(request, "Unbekannte Adresse");
  auto served = setup->assets.serve(webkit_uri_scheme_request_get_path(request));
  if (!served.ok()) return finish_with_error(request, served.message());
  const ServedAsset& asset = **served;
  // The cache keeps the bytes for the life of the process: the stream only borrows them.
  GInputStream* stream =
      g_memory_input_stream_new_from_data(asset.body.data(), static_cast<gssize>(asset.body.size()), nullptr);
  // The response length is the asset's byte count, so the page gets a known content length.
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset.body.size()));
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, std::string(asset.content_type).c_str());
  // A Content-Security-Policy header is added only for assets that carry one; the header set is
  // attached even when it is empty.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (asset.content_security_policy)
    soup_message_headers_append(headers, "Content-Security-Policy", asset.content_security_policy->c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // The local references are dropped once the response has been handed to the request.
  g_object_unref(response);
  g_object_unref(stream);
}

// An action without a URI yields "", and navigation_allowed or new_window_goes_to_opener then
// judges that empty address.
std::string request_uri(WebKitNavigationAction* action) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return uri != nullptr ? uri : "";
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* setup = static_cast<WebViewSetup*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      // Both handled cases call use or ignore first and then return TRUE, telling WebKit the
      // decision was made here.
      if (navigation_allowed(setup->context.permissions, request_uri(action)))
        webkit_policy_decision_use(decision);
      else
        webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      auto* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const std::string uri = request_uri(action);
      // A new-window request never opens inside the app: it is always ignored, and it is passed to
      // open_outside only when the address qualifies and a handler is set.
      if (new_window_goes_to_opener(uri) && setup->open_outside) setup->open_outside(uri);
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    default:
      // Other decision types, such as responses, fall back to WebKit's default handling.
      return FALSE;
  }
}

// No window of the page's own: new windows go to the opener through the policy above.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// The page's own permission requests (notifications, media, location) are refused: the front end asks the
// transport, which answers from the notification setting, so the page's Notification permission is never
// granted or asked for.
gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

// Keeps the reply and the message value alive until the app answers, which can happen after the
// signal handler has returned.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCValue* message;  // keeps the script context for the answer
};

gboolean on_channel_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                            gpointer data) {
  auto* self = static_cast<std::pair<WebViewSetup*, WebKitWebView*>*>(data);
  // The message is serialized back to JSON text; a null conversion result becomes an empty
  // message.
  char* text = jsc_value_to_json(value, 0);
  const std::string message = text != nullptr ? text : "";
  g_free(text);
  // The page's address at the time the message arrives is passed along with it.
  const char* page = webkit_web_view_get_uri(self->second);
  // Both references are taken here and released only inside the answer callback, which the header
  // says is called once. The shared_ptr lets that callback be copied.
  auto pending = std::make_shared<PendingReply>(
      PendingReply{webkit_script_message_reply_ref(reply), JSC_VALUE(g_object_ref(value))});
  self->first->on_message(page != nullptr ? page : "", message, [pending](std::string reply_json) {
    // The reply goes back as a JS string in the message's own script context, and the transport
    // script JSON.parses it.
    JSCValue* answer = jsc_value_new_string(jsc_value_get_context(pending->message), reply_json.c_str());
    webkit_script_message_reply_return_value(pending->reply, answer);
    g_object_unref(answer);
    webkit_script_message_reply_unref(pending->reply);
    g_object_unref(pending->message);
  });
  // TRUE marks the message as handled; the reply itself comes later through the callback.
  return TRUE;
}

}  // namespace

WebView::WebView(WebViewSetup setup) : setup_(std::move(setup)) {
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", setup_.data_folder.c_str(),
                                      "base-cache-directory", setup_.cache_folder.c_str(), nullptr);
  WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  const std::string scheme(setup_.context.app_scheme);
  // The scheme handler receives &setup_, so setup_ must not move while the context exists.
  webkit_web_context_register_uri_scheme(web_context, scheme.c_str(), on_scheme_request, &setup_, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  // The scheme is registered as secure and CORS-enabled, so its pages count as a secure context
  // and take part in CORS.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string page_pattern = std::string(setup_.context.app_origin) + "/*";
  const char* allowed[] = {page_pattern.c_str(), nullptr};
  const std::string script(kTransportScript);
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);
  const std::string handler(kChannelHandlerName);
  // Registering the handler with reply makes the page's postMessage return a promise, which
  // on_channel_message answers; nullptr selects the default script world.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(), nullptr);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                       "user-content-manager", content, nullptr));
  // Sinking the floating reference gives this object a full reference of its own, independent of
  // any GTK parent.
  g_object_ref_sink(view_);
  g_object_unref(web_context);
  g_object_unref(content);

  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  // Developer tools, windows opened by script and swipe navigation are all turned off.
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // The page is flat: painted in software only what changed, where the compositor would draw the whole window
  // again for every second of a countdown (without a graphics card, in software too).
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  // The pair lives on the heap for as long as the signal connection does, and the connection's
  // destroy notifier deletes it.
  auto* channel_target = new std::pair<WebViewSetup*, WebKitWebView*>(&setup_, view_);
  // The detailed signal name matches only messages sent to the vantoroShell handler.
  g_signal_connect_data(
      content, ("script-message-with-reply-received::" + handler).c_str(), G_CALLBACK(on_channel_message),
      channel_target,
      [](gpointer data, GClosure*) { delete static_cast<std::pair<WebViewSetup*, WebKitWebView*>*>(data); },
      GConnectFlags(0));
  // decide-policy reads permissions and open_outside through the same &setup_ pointer.
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), &setup_);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission_request), nullptr);
}

GtkWidget* WebView::widget() const { return GTK_WIDGET(view_); }

void WebView::load() {
  const std::string page =
      std::string(setup_.context.app_origin) + "/" + std::string(setup_.context.main_window.content);
  webkit_web_view_load_uri(view_, page.c_str());
}

std::string WebView::uri() const {
  const char* uri = webkit_web_view_get_uri(view_);
  return uri != nullptr ? uri : "";
}

void WebView::deliver_event(std::string_view name, std::string_view payload_json) {
  // Events are dropped while the view shows another origin, so only the app's own page receives
  // them.
  if (origin_of(uri()) != setup_.context.app_origin) return;
  GVariantBuilder arguments;
  // Name and payload travel as an a{sv} dictionary, whose keys WebKit binds as the function's name
  // and payload arguments, matching kDeliverEventCall.
  g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&arguments, "{sv}", "name", g_variant_new_string(std::string(name).c_str()));
  g_variant_builder_add(&arguments, "{sv}", "payload",
                        g_variant_new_string(std::string(payload_json).c_str()));
  const std::string call(kDeliverEventCall);
  // No completion callback is passed, so delivery is fire-and-forget and its errors are not
  // reported.
  webkit_web_view_call_async_javascript_function(view_, call.c_str(), static_cast<gssize>(call.size()),
                                                 g_variant_builder_end(&arguments), nullptr, nullptr, nullptr,
                                                 nullptr, nullptr);
}

void WebView::run_async_function(std::string_view body, std::function<void(Result<std::string>)> done) {
  // The callback is moved to the heap so it survives until WebKit completes; the completion lambda
  // takes it back into a unique_ptr and frees it after its single call.
  auto* callback = new std::function<void(Result<std::string>)>(std::move(done));
  const std::string text(body);
  webkit_web_view_call_async_javascript_function(
      view_, text.c_str(), static_cast<gssize>(text.size()), nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(Result<std::string>)>> done(
            static_cast<std::function<void(Result<std::string>)>*>(data));
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        // A failure without a GError still reaches DONE as an error, with a fixed text.
        if (value == nullptr) {
          std::string message = error != nullptr ? error->message : "unbekannter Fehler";
          g_clear_error(&error);
          return (*done)(make_error(message));
        }
        char* json = jsc_value_to_json(value, 0);
        // A result with no JSON form, such as undefined, is reported as "null".
        std::string answer = json != nullptr ? json : "null";
        g_free(json);
        g_object_unref(value);
        (*done)(std::move(answer));
      },
      callback);
}

}  // namespace vantoro::desktop
