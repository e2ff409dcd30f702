// The receive service's configuration snapshot.
#include "receiveservice/smtp/amSMTP_ServerConfig.h"

// Starts with the certificate-invalid mark at 0, and gives each default-built snapshot a reply
// switches object of its own.
amSMTP_ServerConfig::amSMTP_ServerConfig()
    : certificateInvalid(0), replySwitches(std::make_shared<amSMTP_ReplySwitches>()) {}

// std::atomic cannot be copied, so the mark's value is read with load(); replySwitches is copied
// as a shared pointer, so the copy and the original share one switches object.
amSMTP_ServerConfig::amSMTP_ServerConfig(const amSMTP_ServerConfig& other)
    : config(other.config),
      serverName(other.serverName),
      certificateInvalid(other.certificateInvalid.load()),
      certificateId(other.certificateId),
      certificateAvailable(other.certificateAvailable),
      directoryConnections(other.directoryConnections),
      replySwitches(other.replySwitches),
      registryText(other.registryText) {}

amSMTP_ServerConfig& amSMTP_ServerConfig::operator=(const amSMTP_ServerConfig& other) {
  if (this == &other) return *this;
  config = other.config;
  serverName = other.serverName;
  // Takes the mark as it is at this moment; a later write to `other` by the certificate check does
  // not reach this snapshot.
  certificateInvalid = other.certificateInvalid.load();
  certificateId = other.certificateId;
  certificateAvailable = other.certificateAvailable;
  directoryConnections = other.directoryConnections;
  replySwitches = other.replySwitches;
  registryText = other.registryText;
  return *this;
}

amSMTP_ServerConfig::~amSMTP_ServerConfig() = default;
