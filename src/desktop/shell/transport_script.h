#pragma once

#include <string_view>

namespace vantoro::desktop {

// The name of the web view's script message handler the injected script posts to.
inline constexpr std::string_view kChannelHandlerName = "vantoroShell";
// The injected script's function that events are delivered to, with the event's name and JSON payload as
// arguments.
inline constexpr std::string_view kDeliverEventCall = "window.__vantoroShellDeliver(name, payload)";

// Defines window.vantoroShell as frontend/src/native/transport.ts declares it. Injected at document start
// into the top frame of pages of the app's origin only. Every call posts one message (channel.h) and
// resolves with the answer, or rejects with a plain text, never an Error object.
extern const std::string_view kTransportScript;

}  // namespace vantoro::desktop
