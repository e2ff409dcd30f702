// The test receiver: a proton container on its own thread collecting decoded messages under a mutex.
#include "tests/harness/AmqpReceiver.h"

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <utility>

#include <proton/codec/vector.hpp>
#include <proton/connection.hpp>
#include <proton/connection_options.hpp>
#include <proton/container.hpp>
#include <proton/delivery.hpp>
#include <proton/error_condition.hpp>
#include <proton/message.hpp>
#include <proton/messaging_handler.hpp>
#include <proton/receiver.hpp>
#include <proton/receiver_options.hpp>
#include <proton/symbol.hpp>
#include <proton/transport.hpp>
#include <proton/value.hpp>

namespace harness {

namespace {

// The integer types are widened into the int64_t number field and a boolean becomes 0 or 1; every
// other type, such as a symbol or an unsigned number, becomes kOther with "type name: value" as
// its text.
AmqpValue Convert(const proton::value& value) {
  AmqpValue out;
  switch (value.type()) {
    case proton::NULL_TYPE:
      out.type = AmqpValue::kNull;
      break;
    case proton::BOOLEAN:
      out.type = AmqpValue::kBool;
      out.number = proton::get<bool>(value) ? 1 : 0;
      break;
    case proton::BYTE:
      out.type = AmqpValue::kByte;
      out.number = proton::get<int8_t>(value);
      break;
    case proton::SHORT:
      out.type = AmqpValue::kShort;
      out.number = proton::get<int16_t>(value);
      break;
    case proton::INT:
      out.type = AmqpValue::kInt;
      out.number = proton::get<int32_t>(value);
      break;
    case proton::LONG:
      out.type = AmqpValue::kLong;
      out.number = proton::get<int64_t>(value);
      break;
    case proton::STRING:
      out.type = AmqpValue::kString;
      out.text = proton::get<std::string>(value);
      break;
    default:
      out.type = AmqpValue::kOther;
      out.text = proton::type_name(value.type()) + ": " + proton::to_string(value);
      break;
  }
  return out;
}

// String and symbol keys both become plain text, so a key looks the same to Lookup whichever of
// the two the sender used; any other key falls back to proton's printed form.
std::string KeyText(const proton::value& key) {
  if (key.type() == proton::STRING) {
    return proton::get<std::string>(key);
  }
  if (key.type() == proton::SYMBOL) {
    return proton::get<proton::symbol>(key);
  }
  return proton::to_string(key);
}

// An AMQP map in wire order; empty when the value is no map.
std::vector<AmqpEntry> Entries(const proton::value& map) {
  std::vector<AmqpEntry> entries;
  if (map.type() != proton::MAP) {
    return entries;
  }
  // Decoding into a vector of pairs rather than a map keeps the wire order and any repeated keys.
  std::vector<std::pair<proton::value, proton::value>> pairs;
  proton::get(map, pairs);
  for (const auto& [key, value] : pairs) {
    entries.push_back(AmqpEntry{KeyText(key), Convert(value)});
  }
  return entries;
}

// A linear scan that returns the first entry of that name; the pointer stays valid only while the
// vector it points into is neither changed nor destroyed.
const AmqpValue* Lookup(const std::vector<AmqpEntry>& entries, const std::string& name) {
  for (const AmqpEntry& entry : entries) {
    if (entry.name == name) {
      return &entry.value;
    }
  }
  return nullptr;
}

// An empty condition tests false, so it gets a fixed text instead of an empty reason.
std::string Describe(const proton::error_condition& condition) {
  return condition ? condition.what() : std::string("no reason given");
}

}  // namespace

const AmqpValue* ReceivedMessage::Property(const std::string& name) const { return Lookup(properties, name); }
const AmqpValue* ReceivedMessage::Annotation(const std::string& name) const { return Lookup(annotations, name); }
const AmqpValue* ReceivedMessage::Field(const std::string& name) const { return Lookup(body, name); }

// Its callbacks run on the container's thread while the test thread waits; everything they share
// is guarded by m_mutex, and m_changed is notified on every change.
class AmqpReceiver::Handler : public proton::messaging_handler {
 public:
  explicit Handler(std::string address) : m_address(std::move(address)) {}

  void on_connection_open(proton::connection& connection) override {
    // A credit window of 100 lets the broker send up to that many messages ahead without a credit
    // grant for each one.
    connection.open_receiver(m_address, proton::receiver_options().credit_window(100));
  }
  void on_receiver_open(proton::receiver&) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_attached = true;
    m_changed.notify_all();
  }
  // The message is decoded before the lock is taken, so the lock covers only the push and the
  // notification.
  void on_message(proton::delivery&, proton::message& message) override {
    ReceivedMessage received;
    received.properties = Entries(message.properties().value());
    received.annotations = Entries(message.message_annotations().value());
    // Recorded separately because Entries returns an empty list both for a body that is not a map
    // and for an empty map.
    received.bodyIsMap = message.body().type() == proton::MAP;
    received.body = Entries(message.body());
    received.durable = message.durable();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_received.push_back(std::move(received));
    m_changed.notify_all();
  }
  void on_transport_error(proton::transport& transport) override {
    Fail("connection lost: " + Describe(transport.error()));
  }
  void on_connection_error(proton::connection& connection) override {
    Fail("connection closed: " + Describe(connection.error()));
  }
  void on_receiver_error(proton::receiver& receiver) override {
    Fail("receiver refused: " + Describe(receiver.error()));
  }
  void on_error(const proton::error_condition& condition) override { Fail(Describe(condition)); }

  // Only the first reason is kept, so a later error reported for the same failure (a transport
  // error, then a connection error) does not replace the cause.
  void Fail(const std::string& reason) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_error.empty()) {
      m_error = reason;
    }
    m_changed.notify_all();
  }

  // Waits until attached or failed; the failure's reason, else empty.
  std::string WaitAttached(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate covers spurious wakeups; after the timeout the checks below report whatever
    // state was reached.
    m_changed.wait_for(lock, timeout, [this] { return m_attached || !m_error.empty(); });
    if (!m_error.empty()) {
      return m_error;
    }
    return m_attached ? std::string() : "no attach within the time limit";
  }

  std::vector<ReceivedMessage> WaitFor(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // A count of 0 is met at once, which is how Received reads without waiting; the whole list is
    // returned as a copy, fewer than count when the wait times out.
    m_changed.wait_for(lock, timeout, [&] { return m_received.size() >= count || !m_error.empty(); });
    return m_received;
  }

  std::string Error() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
  }

 private:
  std::string m_address;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_attached = false;
  std::string m_error;
  std::vector<ReceivedMessage> m_received;

 public:
  // Last, so that it goes first, while everything its thread used still exists.
  proton::container container;
};

// The connection is queued on the container before its thread starts run(), and the constructor
// returns only after WaitAttached has seen the attach confirmed or a failure reported.
AmqpReceiver::AmqpReceiver(const std::string& host, int port, const std::string& address,
                           std::chrono::milliseconds timeout)
    : m_handler(std::make_unique<Handler>(address)) {
  proton::container& container = m_handler->container;
  // With auto_stop off, run() keeps going after the connection closes, until Shutdown calls
  // stop().
  container.auto_stop(false);
  proton::connection_options options(*m_handler);
  options.sasl_enabled(true).sasl_allowed_mechs("ANONYMOUS");
  const std::string hostPart = host.find(':') == std::string::npos ? host : "[" + host + "]";
  container.connect("amqp://" + hostPart + ":" + std::to_string(port), options);
  m_thread = std::thread([this] {
    try {
      m_handler->container.run();
    } catch (const std::exception& e) {
      m_handler->Fail(std::string("receiver thread failed: ") + e.what());
    }
  });
  const std::string failure = m_handler->WaitAttached(timeout);
  if (!failure.empty()) {
    // The destructor does not run for a constructor that throws, and destroying a thread that is
    // still joinable calls std::terminate, so the thread is stopped and joined before throwing.
    Shutdown();
    throw std::runtime_error("AmqpReceiver on " + host + ":" + std::to_string(port) + " " + address + ": " + failure);
  }
}

AmqpReceiver::~AmqpReceiver() { Shutdown(); }

void AmqpReceiver::Shutdown() {
  // After the first join the thread is no longer joinable, so a second call does nothing.
  if (m_thread.joinable()) {
    // stop() called from this thread makes run() return on the container's thread, which lets the
    // join finish.
    m_handler->container.stop();
    m_thread.join();
  }
}

std::vector<ReceivedMessage> AmqpReceiver::WaitFor(size_t count, std::chrono::milliseconds timeout) {
  return m_handler->WaitFor(count, timeout);
}

// A zero count with a zero timeout returns at once with everything received so far.
std::vector<ReceivedMessage> AmqpReceiver::Received() { return m_handler->WaitFor(0, std::chrono::milliseconds(0)); }

std::string AmqpReceiver::Error() { return m_handler->Error(); }

}  // namespace harness
