/*
 * Holds, as raw JavaScript text, the page-side script that builds window.vantoroShell on top of
 * the web view's vantoroShell message handler. Every shell call becomes one posted message object
 * with an operation field. The promise from postMessage carries the app's JSON answer, which call
 * unpacks into its ok value or rethrows as the error text. listen registers with the app first and
 * only then stores the handler locally. The app pushes events back through __vantoroShellDeliver,
 * which hands one parsed payload to every subscription of that name.
 */
#include "desktop/shell/transport_script.h"

namespace vantoro::desktop {

// Rejections always carry a string: plainText turns an Error into its message and any other value
// into String(value), so a thrown Error("x") rejects with "x". Arguments are serialized before
// posting, so values JSON.stringify cannot encode (a cycle, or a bare function, which gives
// undefined) reject locally and no message is posted. deliver loops over a copy of the
// subscriptions, so unsubscribing inside a handler does not disturb the loop, and a throwing
// listener is logged without stopping the others.
const std::string_view kTransportScript = R"JS((() => {
  "use strict";
  const channel = window.webkit.messageHandlers.vantoroShell;
  const subscriptions = new Map();
  let nextSubscription = 1;

  const plainText = (fault) =>
    typeof fault === "string" ? fault : fault && typeof fault.message === "string" ? fault.message : String(fault);

  // The app answers every message with {"ok": <result>} or {"error": "<text>"} as JSON text.
  const call = (message) => {
    let sent;
    try {
      sent = channel.postMessage(message);
    } catch (fault) {
      return Promise.reject(plainText(fault));
    }
    return sent.then(
      (answer) => {
        const reply = JSON.parse(answer);
        if (typeof reply.error === "string") throw reply.error;
        return reply.ok === undefined ? null : reply.ok;
      },
      (fault) => {
        throw plainText(fault);
      },
    );
  };

  const invoke = (name, args) => {
    let text;
    try {
      text = JSON.stringify(args === undefined ? {} : args);
    } catch (fault) {
      return Promise.reject("Die Argumente von " + String(name) + " sind kein JSON: " + plainText(fault));
    }
    if (typeof text !== "string")
      return Promise.reject("Die Argumente von " + String(name) + " sind kein JSON");
    return call({ operation: "invoke", name: name, args: text });
  };

  const listen = (event, handler) =>
    call({ operation: "listen", event: event }).then(() => {
      const id = nextSubscription++;
      subscriptions.set(id, { event: String(event), handler });
      return () => {
        subscriptions.delete(id);
      };
    });

  const deliver = (name, payload) => {
    const value = JSON.parse(payload);
    for (const subscription of Array.from(subscriptions.values())) {
      if (subscription.event !== name) continue;
      try {
        subscription.handler(value);
      } catch (fault) {
        console.error("[vantoroShell] listener of " + name + " failed:", fault);
      }
    }
  };

  const done = (promise) => promise.then(() => undefined);
  const shell = {
    invoke,
    listen,
    openUrl: (url) => done(call({ operation: "openUrl", url: url })),
    window: Object.freeze({
      unminimize: () => done(call({ operation: "window.unminimize" })),
      show: () => done(call({ operation: "window.show" })),
      setFocus: () => done(call({ operation: "window.setFocus" })),
      setAlwaysOnTop: (onTop) => done(call({ operation: "window.setAlwaysOnTop", onTop: onTop })),
    }),
    notification: Object.freeze({
      isPermissionGranted: () => call({ operation: "notification.isPermissionGranted" }),
      requestPermission: () => call({ operation: "notification.requestPermission" }),
      show: (notification) =>
        done(
          call({
            operation: "notification.show",
            title: notification && notification.title,
            body: notification && notification.body,
          }),
        ),
    }),
  };
  Object.defineProperty(window, "vantoroShell", { value: Object.freeze(shell) });
  Object.defineProperty(window, "__vantoroShellDeliver", { value: deliver });
})();
)JS";

}  // namespace vantoro::desktop
