// The 30-second release of expired per-address denials.
#include "receiveservice/service/amMaliciousIPUpdateTimer.h"

#include <ctime>

#include "family/amsenderauth/amEmailAuthManager.h"
#include "family/ordalogging/CLogMessage.h"
#include "receivepolicy/ConnectionGuard.h"
#include "receiveservice/base/ServiceLog.h"
#include "receiveservice/directory/amLDAPManager.h"
#include "receiveservice/smtp/amSMTP_ServerConfig.h"
#include "receiveservice/smtp/amSMTP_ServerConfigFactory.h"

#include "generated/ORDARCV_messages.h"

using namespace ordarcv;

amMaliciousIPUpdateTimer::~amMaliciousIPUpdateTimer() {
  CancelTimer();
  DetachProxy();
}

std::list<std::wstring> amMaliciousIPUpdateTimer::ReleaseExpired(int64_t now) {
  std::list<std::wstring> released;
  // cleanIPs fills `released` with the addresses whose deny period ended by `now`. Each one is
  // logged as released.
  ConnectionGuard::cleanIPs(now, released);
  HMODULE module = GetReceiveMessageModule();
  for (const std::wstring& ip : released)
    LogResourceMessage(module, LogCategory::kCommandError, LogSeverity::kNormal, MSG_IP_RELEASED, ip.c_str());
  return released;
}

void amMaliciousIPUpdateTimer::OnTimer() {
  ReleaseExpired(static_cast<int64_t>(time(nullptr)));
  std::shared_ptr<amSMTP_ServerConfig> current = amSMTP_ServerConfigFactory::Instance().GetCurrent();
  // The directory is refreshed only when a configuration exists and harvest detection is on. The
  // DNS cache is refreshed on every tick regardless.
  if (current && current->config.isDHADetectionEnabled()) amLDAPManager::GetInstance()->Refresh(false);
  amEmailAuthManager::GetInstance()->RefreshDNSCache();
}
