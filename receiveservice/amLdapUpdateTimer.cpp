// The directory status timer; see amLdapUpdateTimer.h.
#include "receiveservice/amLdapUpdateTimer.h"

#include "receiveservice/amLDAPManager.h"

amLdapUpdateTimer::~amLdapUpdateTimer() { CancelTimer(); }

void amLdapUpdateTimer::OnTimer() { amLDAPManager::GetInstance()->ReportConnectionStatus(); }
