// The receive service's process-wide state that every session reads: paused or not, TLS offered or not, and the
// blacklist proxy. Kept apart from the control thread that sets it, so that the session's code does not pull in
// the listeners, the timers and the admin request handler.
#pragma once

#include <memory>

class RBLProxy;

class ReceiveServiceState {
 public:
  static bool IsServicePaused();
  static void SetServicePaused(bool paused);
  static bool IsTLSAvailable();
  static void SetTLSAvailable(bool available);
  // The process's blacklist proxy; null before the first configuration load.
  static RBLProxy* GetRBLProxy();
  static void SetRBLProxy(std::unique_ptr<RBLProxy> proxy);
};
