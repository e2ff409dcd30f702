// One AMQP 1.0 connection to a broker, run by a proton container on a thread of its own. Callers on any
// thread open senders and send messages through it; each call hands its work to the container thread and
// waits, bounded by the send time limit, for the broker's answer. The first failure (a lost transport,
// a connection error, a time limit passed) marks the connection failed for good, and every later call
// throws CMSException at once. Shared (shared_ptr) by the connection, session and producer objects so
// that they may be deleted in any order; the last one closes it and joins the thread.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace proton {
class container;
class message;
class work_queue;
}  // namespace proton

namespace cms::amqp {

struct ConnectSettings {
  std::string host;  // a name or an address; an IPv6 address without brackets
  std::string port;
  std::string username;  // empty: SASL ANONYMOUS
  std::string password;
  std::chrono::milliseconds connectTimeout{10000};
  std::chrono::milliseconds sendTimeout{10000};
};

class ConnectionHandler;
using Outcome = std::shared_ptr<std::promise<std::string>>;

class AmqpConnectionCore {
 public:
  // Connects and waits for the broker's open; throws CMSException on failure or time-out.
  static std::shared_ptr<AmqpConnectionCore> Open(const ConnectSettings& settings);
  ~AmqpConnectionCore();
  AmqpConnectionCore(const AmqpConnectionCore&) = delete;
  AmqpConnectionCore& operator=(const AmqpConnectionCore&) = delete;

  // Attaches a sender (at-least-once) to address and waits for the broker's attach; returns its id.
  int OpenSender(const std::string& address);
  // Sends on that sender and waits until the broker has accepted the message.
  void Send(int sender, const proton::message& message);
  // Detaches the sender; no wait, no error.
  void CloseSender(int sender) noexcept;
  // Closes the connection (waiting a short while for the broker's close); later calls throw.
  void Close() noexcept;

 private:
  explicit AmqpConnectionCore(const ConnectSettings& settings);
  void Start();
  // Ends the thread; called with m_workMutex held.
  void StopThread() noexcept;
  // Hands work to the container thread; false once the connection is stopped.
  bool Submit(const std::function<void(ConnectionHandler&)>& work);
  void ThrowIfUnusable();
  // Hands work to the container thread and waits, bounded by the send time limit, for its outcome;
  // a time-out marks the connection failed.
  std::string Run(const std::function<void(ConnectionHandler&, Outcome)>& work, const std::string& timeoutReason);
  // Marks the connection failed with reason unless it already is.
  void MarkFailed(const std::string& reason);

  ConnectSettings m_settings;
  std::unique_ptr<ConnectionHandler> m_handler;
  std::unique_ptr<proton::container> m_container;
  std::thread m_thread;
  std::atomic<int> m_nextSender{1};
  // The connection's own work queue (its work wakes the connection, so frames go out), owned by the
  // connection the handler holds; null once the thread is stopped. Under m_workMutex.
  proton::work_queue* m_work = nullptr;
  std::mutex m_workMutex;
};

}  // namespace cms::amqp
