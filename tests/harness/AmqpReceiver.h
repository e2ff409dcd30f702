// A small AMQP 1.0 receiver for tests: attaches to one address (a queue "/queue/NAME" or a topic
// "/topic/NAME" on RabbitMQ) of a broker on loopback and collects every message with its application
// properties, message annotations and map body, keeping the AMQP type of each value. The receiver runs
// its own thread; every wait is bounded.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace harness {

// One value as it came off the wire.
struct AmqpValue {
  enum Type { kNull, kBool, kByte, kShort, kInt, kLong, kString, kOther };
  Type type = kNull;
  int64_t number = 0;  // kBool, kByte, kShort, kInt, kLong
  std::string text;    // kString; a description of the value for kOther
  bool operator==(const AmqpValue&) const = default;
};

struct AmqpEntry {
  std::string name;
  AmqpValue value;
};

struct ReceivedMessage {
  std::vector<AmqpEntry> properties;   // application properties, in wire order
  std::vector<AmqpEntry> annotations;  // message annotations, keys as text
  bool bodyIsMap = false;
  std::vector<AmqpEntry> body;         // map body, keys as text, in wire order
  bool durable = false;

  // The entry of that name, or null.
  const AmqpValue* Property(const std::string& name) const;
  const AmqpValue* Annotation(const std::string& name) const;
  const AmqpValue* Field(const std::string& name) const;
};

class AmqpReceiver {
 public:
  // Connects (SASL ANONYMOUS) and attaches to the address; returns once the broker has confirmed the
  // attach, so a topic receiver misses nothing sent afterwards. Throws std::runtime_error when that
  // does not happen within timeout.
  AmqpReceiver(const std::string& host, int port, const std::string& address,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Closes the connection and joins the thread.
  ~AmqpReceiver();
  AmqpReceiver(const AmqpReceiver&) = delete;
  AmqpReceiver& operator=(const AmqpReceiver&) = delete;

  // Waits at most timeout until count messages have arrived in all; returns all arrived so far (fewer
  // on timeout).
  std::vector<ReceivedMessage> WaitFor(size_t count, std::chrono::milliseconds timeout);
  // What has arrived so far, without waiting.
  std::vector<ReceivedMessage> Received();
  // The connection's error when it failed, empty while it is fine.
  std::string Error();

  class Handler;

 private:
  // Stops the container and joins its thread.
  void Shutdown();

  std::unique_ptr<Handler> m_handler;
  std::thread m_thread;
};

}  // namespace harness
