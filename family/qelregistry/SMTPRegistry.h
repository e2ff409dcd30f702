// The receive service's machine-wide section: data source, worker threads, policy switches, TLS
// certificate files and options, listener address, AUTH and command-sequence limits, reply delay.
#pragma once

#include <cstdint>
#include <string>

#include "family/qelregistry/RegistryBase.h"

class SMTPRegistry : public RegistryBase {
 public:
  SMTPRegistry();

  // "DSN": the ODBC data source of the configuration store; default "ORDAConfig".
  std::wstring getDSN() const;
  // "ServerThreadPoolCount": proactor worker threads; default (and for a stored 0) half the cores, at least 2.
  int32_t getServerThreadPoolCount() const;
  // "TrueSourceDisabled"; default false.
  bool isTrueSourceDisabled() const;
  // "OpenRelayForceConnectionMgmt"; default false.
  bool openRelayForceConnectionMgmt() const;

  // "UsePermanentCertificate": TLS from the PEM files below instead of the certificate store; default
  // true (the files are what a Linux installation has).
  bool usePermanentCertificate() const;
  // "PEMCertificateFolder"; default (and when stored empty) <root>/certs.
  std::wstring getPEMCertificateFolder() const;
  // Full paths; a stored relative name is taken inside the PEM folder. "PEMCertificateFile" (default
  // "mycert.pem"), "PEMCertificatePrivateKeyFile" ("mykey.pem"), "PEMCACertificateFile" ("mycacert.pem").
  std::wstring getPEMCertificateFile() const;
  std::wstring getPEMCertificatePrivateKeyFile() const;
  std::wstring getPEMCACertificateFile() const;
  // "SSL30Enabled" (default false), "HarmlessSSLFixesEnabled" (default true), "AllSSLFixesEnabled"
  // (default false).
  bool isSSL30Enabled() const;
  bool areHarmlessSSLFixesEnabled() const;
  bool areAllSSLFixesEnabled() const;

  // "IPAddressToBindTo": the listeners' address; default empty (every local address).
  std::wstring getIPAddressToBindTo() const;
  // "MaxAuthenticationAttempts"; default 3.
  int32_t getMaxAuthenticationAttempts() const;
  // "DropIfInvalidCommandSequence"; default false.
  bool dropIfInvalidCommandSequnce() const;
  // "ResponseDelay": seconds before each reply is written; default 0.
  int32_t getResponseDelay() const;
  // "ListenerRetryMilliseconds": the wait between attempts to open a listener whose port is in use; default
  // (and for a stored 0) a minute, at most an hour.
  int32_t getListenerRetryMilliseconds() const;
};
