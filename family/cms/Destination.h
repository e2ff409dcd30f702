// A place messages are sent to, a queue or a topic. It keeps the name the caller gave and the broker
// address that name maps to (the address form is the dashboard registry's, read when the session made it).
#pragma once

#include <string>

namespace cms {

class Destination {
 public:
  enum DestinationType { TOPIC = 0, QUEUE = 1 };

  virtual ~Destination();
  Destination(const Destination&) = delete;
  Destination& operator=(const Destination&) = delete;

  DestinationType getDestinationType() const { return m_type; }
  // The address a sender attaches to on the broker, e.g. "/queue/NAME".
  const std::string& getAddress() const { return m_address; }

 protected:
  Destination(DestinationType type, const std::string& name, const std::string& address);
  const std::string& name() const { return m_name; }

 private:
  DestinationType m_type;
  std::string m_name;
  std::string m_address;
};

}  // namespace cms
