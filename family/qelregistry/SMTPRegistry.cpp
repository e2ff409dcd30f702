// The receive service section's values and their defaults.
#include "family/qelregistry/SMTPRegistry.h"

#include <algorithm>
#include <thread>

#include "family/qelregistry/QELRegistryRoot.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/Utf8.h"

SMTPRegistry::SMTPRegistry() : RegistryBase(qelreg::kSMTPSection, HKEY_LOCAL_MACHINE) {}

std::wstring SMTPRegistry::getDSN() const { return readString(L"DSN", L"ORDAConfig"); }

int32_t SMTPRegistry::getServerThreadPoolCount() const {
  const uint32_t stored = readDWORD(L"ServerThreadPoolCount", 0);
  if (stored != 0 && stored <= INT32_MAX) return static_cast<int32_t>(stored);
  // A pool of no threads would accept connections and never serve them. Half the cores, at least two:
  // every worker more wakes up for each completion of the one event loop (measured: a pool of all 8 cores
  // cost a third more CPU per message and lower throughput than 2 or 4), and two or more let one worker
  // wait for a lookup or a sync while another serves the loop.
  const unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int32_t>(std::max(2u, cores / 2));
}

bool SMTPRegistry::isTrueSourceDisabled() const { return readBool(L"TrueSourceDisabled", false); }

bool SMTPRegistry::openRelayForceConnectionMgmt() const {
  return readBool(L"OpenRelayForceConnectionMgmt", false);
}

bool SMTPRegistry::usePermanentCertificate() const { return readBool(L"UsePermanentCertificate", true); }

std::wstring SMTPRegistry::getPEMCertificateFolder() const {
  const std::wstring value = readString(L"PEMCertificateFolder", std::wstring());
  return value.empty() ? amwin::FromUtf8(amwin::InstallRoot()) + L"/certs" : value;
}

std::wstring SMTPRegistry::getPEMCertificateFile() const {
  return readPathIn(L"PEMCertificateFile", getPEMCertificateFolder(), L"mycert.pem");
}

std::wstring SMTPRegistry::getPEMCertificatePrivateKeyFile() const {
  return readPathIn(L"PEMCertificatePrivateKeyFile", getPEMCertificateFolder(), L"mykey.pem");
}

std::wstring SMTPRegistry::getPEMCACertificateFile() const {
  return readPathIn(L"PEMCACertificateFile", getPEMCertificateFolder(), L"mycacert.pem");
}

bool SMTPRegistry::isSSL30Enabled() const { return readBool(L"SSL30Enabled", false); }

bool SMTPRegistry::areHarmlessSSLFixesEnabled() const { return readBool(L"HarmlessSSLFixesEnabled", true); }

bool SMTPRegistry::areAllSSLFixesEnabled() const { return readBool(L"AllSSLFixesEnabled", false); }

std::wstring SMTPRegistry::getIPAddressToBindTo() const { return readString(L"IPAddressToBindTo", std::wstring()); }

int32_t SMTPRegistry::getMaxAuthenticationAttempts() const {
  return static_cast<int32_t>(readDWORD(L"MaxAuthenticationAttempts", 3));
}

bool SMTPRegistry::dropIfInvalidCommandSequnce() const { return readBool(L"DropIfInvalidCommandSequence", false); }

int32_t SMTPRegistry::getResponseDelay() const { return static_cast<int32_t>(readDWORD(L"ResponseDelay", 0)); }

int32_t SMTPRegistry::getListenerRetryMilliseconds() const {
  constexpr DWORD kMinute = 60000;
  const DWORD milliseconds = readDWORD(L"ListenerRetryMilliseconds", kMinute);
  return milliseconds == 0 ? kMinute : static_cast<int32_t>(std::min<DWORD>(milliseconds, 60 * kMinute));
}
