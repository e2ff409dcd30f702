// The certificate test of every setting that needs encryption (relays requiring it, TLS domains, STARTTLS,
// SMTPS): the configuration node "CertificateManagement" holds a non-zero "CertificateInstalled".
#pragma once

class CWnd;
class DataManager;

bool IsCertificateInstalled(const DataManager* dataManager);
// Shows string 61590 when no certificate is installed (information only; nothing else changes).
void WarnUnlessCertificateInstalled(const DataManager* dataManager);
