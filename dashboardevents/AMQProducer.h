// One broker connection of the sender: connection, session, destination (queue or topic) and message
// producer, opened by renew and closed by cleanUp. An event's field list becomes one map message. The
// connection-good flag has its own reader/writer lock so that the sender's renewal tick can read it while
// a send holds the producer mutex.
#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

class AMQBroker;
class MessageMapper;

namespace cms {
class Connection;
class Destination;
class MessageProducer;
class Session;
}  // namespace cms

class AMQProducer {
 public:
  enum AMQ_DESTINATION_TYPE { QUEUE = 0, TOPIC = 1 };

  AMQProducer();
  // Virtual so that the sender can own test producers through this type. Closes the connection.
  virtual ~AMQProducer();
  AMQProducer(const AMQProducer&) = delete;
  AMQProducer& operator=(const AMQProducer&) = delete;

  // Keeps the broker's host and port (trimmed of blanks and line breaks) and the destination, then renews.
  // Throws cms::CMSException when the broker cannot be reached.
  virtual void initAndOpenConn(const AMQBroker& broker, AMQ_DESTINATION_TYPE type,
                               const std::wstring& destinationName);
  // Reopens the connection unless it is good; throws cms::CMSException (the state then bad).
  virtual void renew();
  // Throws PanelEventsException when the connection is bad or incomplete, cms::CMSException when the
  // broker does not take the message (the state then bad).
  virtual void sendMessage(const std::vector<MessageMapper*>& fields);
  virtual bool isConnectionGood();
  virtual void setConnectionState(bool good);

  const std::string& getHost() const { return m_host; }
  const std::string& getPort() const { return m_port; }
  AMQ_DESTINATION_TYPE getDestinationType() const { return m_destinationType; }
  const std::string& getDestinationName() const { return m_destinationName; }

 protected:
  // For initAndOpenConn of subclasses.
  void setTarget(const AMQBroker& broker, AMQ_DESTINATION_TYPE type, const std::wstring& destinationName);
  // The broker address the connection factory is given.
  std::string brokerURI() const;

 private:
  void cleanUp();
  void open();

  std::string m_host;
  std::string m_port;
  AMQ_DESTINATION_TYPE m_destinationType;
  std::string m_destinationName;

  std::unique_ptr<cms::Connection> m_pConnection;
  std::unique_ptr<cms::Session> m_pSession;
  std::unique_ptr<cms::Destination> m_pDestination;
  std::unique_ptr<cms::MessageProducer> m_pProducer;

  bool m_bConnectionGood;
  std::shared_mutex m_stateLock;
  // Serialises initAndOpenConn, renew and sendMessage; recursive because initAndOpenConn renews.
  std::recursive_mutex m_mutex;
};
