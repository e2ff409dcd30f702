// libgsf initialisation and its GLib message routing.
#include "platform/com/GsfInit.h"

#include <glib.h>
#include <gsf/gsf-utils.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace amcom {

namespace {

// Read by RouteMessage on whatever thread GLib logs from and replaced by SetGsfMessageSink; being
// atomic, a swap during a message is seen whole.
std::atomic<GsfMessageSink> g_sink{nullptr};  // process-wide: GLib's handlers are

// A null domain or message is replaced, so neither the sink nor fprintf is handed a null string.
void RouteMessage(const gchar* domain, GLogLevelFlags, const gchar* message, gpointer) {
  const char* safeDomain = domain != nullptr ? domain : "libgsf";
  const char* safeMessage = message != nullptr ? message : "";
  if (GsfMessageSink sink = g_sink.load()) {
    sink(safeDomain, safeMessage);
  } else {
    std::fprintf(stderr, "%s: %s\n", safeDomain, safeMessage);
  }
}

}  // namespace

void InitGsf() {
  static std::once_flag once;
  // call_once makes concurrent first calls register the handlers exactly once.
  std::call_once(once, [] {
    gsf_init();
    // G_LOG_LEVEL_ERROR is not among these levels, so such messages keep GLib's default handling.
    const auto levels = static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_MESSAGE |
                                                    G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG);
    // Only these four domains are routed; messages from any other domain go to GLib's default
    // handler.
    for (const char* domain : {"libgsf", "libgsf:msole", "libgsf:zip", "libgsf:utils"}) {
      g_log_set_handler(domain, levels, &RouteMessage, nullptr);
    }
  });
}

void SetGsfMessageSink(GsfMessageSink sink) { g_sink = sink; }

}  // namespace amcom
