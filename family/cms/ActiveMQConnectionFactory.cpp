// The connection factory: the broker address parsed once, connections opened on demand.
#include "family/cms/ActiveMQConnectionFactory.h"

#include <cstdlib>
#include <string_view>

#include "family/cms/ActiveMQCPP.h"
#include "family/cms/AmqpConnection.h"
#include "family/cms/AmqpConnectionCore.h"
#include "family/cms/CMSException.h"

namespace activemq::core {

namespace {

// Compared as a case-sensitive prefix; any other scheme is rejected by the constructor.
constexpr std::string_view kScheme = "tcp://";

// Every parse failure throws from the constructor, naming the whole address and the reason.
[[noreturn]] void Malformed(const std::string& uri, const char* why) {
  throw cms::CMSException("unusable broker address \"" + uri + "\": " + why);
}

// A whole decimal number in [low, high], or -1.
long ParseNumber(const std::string& text, long low, long high) {
  // The nine-digit cap keeps strtol far inside the range of long, so the range check sees the true
  // value. "65536" gives -1, "080" gives 80, and "", "+80" and "8 0" give -1.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
    return -1;
  }
  const long value = std::strtol(text.c_str(), nullptr, 10);
  return value < low || value > high ? -1 : value;
}

}  // namespace

ActiveMQConnectionFactory::ActiveMQConnectionFactory(const std::string& brokerURI, const std::string& username,
                                                     const std::string& password)
    : m_username(username), m_password(password) {
  if (brokerURI.compare(0, kScheme.size(), kScheme) != 0) {
    Malformed(brokerURI, "only tcp://host:port is understood");
  }
  // With no '?', query is npos, and substr clamps the huge length to the rest of the string.
  const size_t query = brokerURI.find('?', kScheme.size());
  const std::string authority = brokerURI.substr(kScheme.size(), query - kScheme.size());
  size_t colon = std::string::npos;
  // Bracketed form: the port must follow "]:" directly. "[::1]:61616" gives host "::1" and port
  // "61616", while "[::1]" and "[::1]x1" are rejected.
  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    if (close == std::string::npos || close + 1 >= authority.size() || authority[close + 1] != ':') {
      Malformed(brokerURI, "an IPv6 host is written [address]:port");
    }
    m_host = authority.substr(1, close - 1);
    colon = close + 1;
  } else {
    // Unbracketed form: exactly one colon, so a bare IPv6 address and a host with no port are both
    // rejected.
    colon = authority.find(':');
    if (colon == std::string::npos || authority.find(':', colon + 1) != std::string::npos) {
      Malformed(brokerURI, "it needs host:port");
    }
    m_host = authority.substr(0, colon);
  }
  m_port = authority.substr(colon + 1);
  if (m_host.empty() || m_host.find_first_of(" \t\r\n/@") != std::string::npos) {
    Malformed(brokerURI, "the host is empty or holds blanks");
  }
  // Only validated: m_port keeps the text as written, leading zeros included.
  if (ParseNumber(m_port, 1, 65535) < 0) {
    Malformed(brokerURI, "the port is not a number from 1 to 65535");
  }
  if (query == std::string::npos) {
    return;
  }
  // Options of the OpenWire transport mean nothing here; only our own time limits are read.
  std::string_view options(brokerURI);
  // Options are split on '&'. Unknown names are skipped unchecked; the two known ones need
  // "=value" in range, and a repeated one keeps its last value. For example,
  // "?wireFormat.x=1&cms.sendTimeout=500" sets only m_sendTimeoutMs to 500.
  options.remove_prefix(query + 1);
  while (!options.empty()) {
    const size_t end = options.find('&');
    const std::string_view option = options.substr(0, end);
    // The last option has no '&' after it, so the rest is removed and the loop ends.
    options.remove_prefix(end == std::string_view::npos ? options.size() : end + 1);
    const size_t equals = option.find('=');
    const std::string_view name = option.substr(0, equals);
    if (name != "cms.connectTimeout" && name != "cms.sendTimeout") {
      continue;
    }
    const long value = equals == std::string_view::npos
                           ? -1
                           : ParseNumber(std::string(option.substr(equals + 1)), 1, 3600 * 1000);
    if (value < 0) {
      Malformed(brokerURI, "a time limit is not a number of milliseconds from 1 to 3600000");
    }
    (name == "cms.connectTimeout" ? m_connectTimeoutMs : m_sendTimeoutMs) = static_cast<int>(value);
  }
}

ActiveMQConnectionFactory::~ActiveMQConnectionFactory() = default;

// Copies the parsed fields into the settings. It throws when the initialisation count is zero, and
// AmqpConnectionCore::Open throws CMSException when the broker cannot be reached in time. The
// factory keeps no reference to the connection it returns.
cms::Connection* ActiveMQConnectionFactory::createConnection() {
  if (!library::ActiveMQCPP::isInitialized()) {
    throw cms::CMSException("the broker client library is not initialised");
  }
  cms::amqp::ConnectSettings settings;
  settings.host = m_host;
  settings.port = m_port;
  settings.username = m_username;
  settings.password = m_password;
  settings.connectTimeout = std::chrono::milliseconds(m_connectTimeoutMs);
  settings.sendTimeout = std::chrono::milliseconds(m_sendTimeoutMs);
  return new cms::amqp::AmqpConnection(cms::amqp::AmqpConnectionCore::Open(settings));
}

}  // namespace activemq::core
