// The receive service's process-wide session state.
#include "receiveservice/base/ReceiveServiceState.h"

#include <atomic>

#include "receivepolicy/RBLProxy.h"

namespace {

// Process-wide by nature: every session of the process reads them.
std::atomic<bool> g_bTLSAvailable{false};
std::atomic<bool> g_bServicePaused{false};
std::unique_ptr<RBLProxy> g_pRBLProxy;

}  // namespace

bool ReceiveServiceState::IsServicePaused() { return g_bServicePaused.load(); }
void ReceiveServiceState::SetServicePaused(bool paused) { g_bServicePaused = paused; }
bool ReceiveServiceState::IsTLSAvailable() { return g_bTLSAvailable.load(); }
void ReceiveServiceState::SetTLSAvailable(bool available) { g_bTLSAvailable = available; }
RBLProxy* ReceiveServiceState::GetRBLProxy() { return g_pRBLProxy.get(); }
void ReceiveServiceState::SetRBLProxy(std::unique_ptr<RBLProxy> proxy) { g_pRBLProxy = std::move(proxy); }
