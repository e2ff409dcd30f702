// The connection factory for a broker address "tcp://host:port[?options]" (an IPv6 host in brackets).
// The options of the OpenWire transport are accepted and have no meaning here, except these two of
// our own, in milliseconds: "cms.connectTimeout" (how long an open may take, default 10000) and
// "cms.sendTimeout" (how long a send or a producer's attach waits for the broker, default 10000).
// Without a user name the client logs in as SASL ANONYMOUS, else with PLAIN.
#pragma once

#include <string>

#include "family/cms/ConnectionFactory.h"

namespace activemq {
namespace core {

class ActiveMQConnectionFactory : public cms::ConnectionFactory {
 public:
  // A malformed address throws CMSException here rather than at the first connection.
  explicit ActiveMQConnectionFactory(const std::string& brokerURI, const std::string& username = "",
                                     const std::string& password = "");
  ~ActiveMQConnectionFactory() override;

  // Throws CMSException when the library is not initialised (ActiveMQCPP::initializeLibrary).
  cms::Connection* createConnection() override;

  const std::string& getHost() const { return m_host; }
  const std::string& getPort() const { return m_port; }

 private:
  std::string m_host;
  std::string m_port;
  std::string m_username;
  std::string m_password;
  int m_connectTimeoutMs = 10000;
  int m_sendTimeoutMs = 10000;
};

}  // namespace core
}  // namespace activemq
