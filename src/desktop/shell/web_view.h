#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "desktop/assets/asset_cache.h"
#include "desktop/context/app_context.h"
#include "shared/result.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkWidget GtkWidget;

namespace vantoro::desktop {

// Answers one page message: the reply's JSON text ({"ok":…} or {"error":"…"}). Called once, on the main loop.
using ChannelAnswer = std::function<void(std::string reply_json)>;

struct WebViewSetup {
  const AppContext& context;
  AssetCache& assets;
  std::string data_folder;  // host paths for the view's local storage, cookies and cache
  std::string cache_folder;
  // A message of the page (its JSON text) while it shows PAGE_URI.
  std::function<void(std::string_view page_uri, std::string_view message_json, ChannelAnswer answer)>
      on_message;
  // A new window's address that may go to the system's opener.
  std::function<void(std::string_view uri)> open_outside;
};

// The web view of window "main": the embedded front end under the app's own secure scheme, the transport
// script in its top frame, navigation confined to the app's origin.
class WebView {
 public:
  explicit WebView(WebViewSetup setup);
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  GtkWidget* widget() const;
  // Loads the window's content.
  void load();
  // The address shown now ("" before the first load).
  std::string uri() const;
  // Calls the transport script's delivery with NAME and PAYLOAD_JSON as arguments, only while the view shows
  // the app's own page.
  void deliver_event(std::string_view name, std::string_view payload_json);
  // Runs BODY as an async function in the page and hands its result (JSON text) or failure to DONE.
  void run_async_function(std::string_view body, std::function<void(Result<std::string>)> done);

 private:
  WebViewSetup setup_;
  WebKitWebView* view_ = nullptr;
};

}  // namespace vantoro::desktop
