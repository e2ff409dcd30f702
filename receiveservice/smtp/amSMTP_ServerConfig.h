// One complete, immutable configuration of the receive service. A session keeps the snapshot it started with,
// so a reload never changes a running session. Only the certificate-invalid mark changes after publication.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "family/bytebuf/BufferEx.h"
#include "family/sysconfig/ReceiveServiceConfig.h"
#include "receiveservice/smtp/amSMTP_ReplySwitches.h"

class amSMTP_ServerConfig {
 public:
  amSMTP_ServerConfig();
  amSMTP_ServerConfig(const amSMTP_ServerConfig& other);
  amSMTP_ServerConfig& operator=(const amSMTP_ServerConfig& other);
  virtual ~amSMTP_ServerConfig();

  ReceiveServiceConfig config;
  // The name the service gives itself in greetings and refusals (8-bit).
  CBufferEx<char> serverName;
  // 1 while the installed certificate is not valid. Written by the certificate check while sessions read it,
  // hence atomic.
  std::atomic<int> certificateInvalid;
  // The installed certificate's id; empty when none.
  std::wstring certificateId;
  // Whether the certificate to serve exists (store entry or PEM files). It becomes the service's TLS state
  // only once the TLS context holds that certificate, so a reload never offers STARTTLS with the old one.
  bool certificateAvailable = false;
  // The directory connections ("Moniker" values of the "LDAPConnections" node) that directory-harvest
  // detection asks; read only while that detection is on.
  std::vector<std::wstring> directoryConnections;
  // The response delay and the drop on a bad sequence, read from the registry as replies go out (copies of
  // a snapshot share them).
  std::shared_ptr<amSMTP_ReplySwitches> replySwitches;
  // The product text of the 8BITMIME Received line, read from the registry once per snapshot.
  std::string registryText;
};
