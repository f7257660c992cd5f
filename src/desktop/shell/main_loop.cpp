#include "desktop/shell/main_loop.h"

#include <glib.h>

namespace vantoro::desktop {
namespace {

gboolean run_once(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void forget(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

bool on_main_loop() { return g_main_context_is_owner(g_main_context_default()); }

void post_to_main_loop(std::function<void()> work) {
  // Always queued: a direct call would run WORK on this thread whenever the loop is between iterations.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_once, new std::function<void()>(std::move(work)), forget);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

}  // namespace vantoro::desktop
