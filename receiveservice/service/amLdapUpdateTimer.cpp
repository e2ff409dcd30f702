// The directory status timer; see amLdapUpdateTimer.h.
#include "receiveservice/service/amLdapUpdateTimer.h"

#include "receiveservice/directory/amLDAPManager.h"

amLdapUpdateTimer::~amLdapUpdateTimer() { CancelTimer(); }

void amLdapUpdateTimer::OnTimer() { amLDAPManager::GetInstance()->ReportConnectionStatus(); }
