// The proton event handler of one broker connection. Its Do* operations and every proton event run on
// the connection's container thread and own every proton handle; what callers may read from other
// threads (whether and why the connection failed) sits under a mutex. Each waiting caller gets an
// Outcome: a promise of an empty text when the broker agreed, else of the reason it did not.
#pragma once

#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <proton/connection.hpp>
#include <proton/message.hpp>
#include <proton/messaging_handler.hpp>
#include <proton/sender.hpp>
#include <proton/work_queue.hpp>

namespace cms::amqp {

using Outcome = std::shared_ptr<std::promise<std::string>>;

class ConnectionHandler : public proton::messaging_handler {
 public:
  ConnectionHandler() = default;
  ~ConnectionHandler() override;

  // Any thread.
  void Fail(const std::string& reason);
  std::string Failure();
  // The connection's work queue, set before the open is announced; null before.
  proton::work_queue* WorkQueue();
  // Before the container runs: the outcome of the connection's open.
  void ExpectOpen(Outcome outcome) { m_openOutcome = std::move(outcome); }

  // Container thread only.
  void DoOpenSender(int id, const std::string& address, Outcome outcome);
  void DoSend(int id, const proton::message& message, Outcome outcome);
  void DoCloseSender(int id);
  void DoClose(Outcome outcome);
  // On the container thread when its run ended with an exception: fails the connection and every waiter.
  void Abandon(const std::string& reason) { FailAll(reason); }
  // Once the container thread has ended: drops every proton handle.
  void ReleaseHandles();

  void on_connection_open(proton::connection& connection) override;
  void on_connection_close(proton::connection& connection) override;
  void on_connection_error(proton::connection& connection) override;
  void on_transport_error(proton::transport& transport) override;
  void on_transport_close(proton::transport& transport) override;
  void on_session_error(proton::session& session) override;
  void on_sender_open(proton::sender& sender) override;
  void on_sender_close(proton::sender& sender) override;
  void on_sender_error(proton::sender& sender) override;
  void on_tracker_accept(proton::tracker& tracker) override;
  void on_tracker_reject(proton::tracker& tracker) override;
  void on_tracker_release(proton::tracker& tracker) override;
  void on_tracker_settle(proton::tracker& tracker) override;
  void on_container_stop(proton::container& container) override;
  void on_error(const proton::error_condition& condition) override;

 private:
  struct SenderEntry {
    proton::sender sender;
    Outcome attach;       // set until the broker has answered the attach
    std::string failure;  // why the sender can no longer send
  };
  struct Pending {
    int sender;
    Outcome outcome;
  };

  // Fails the connection and every waiting caller.
  void FailAll(const std::string& reason);
  void FailSender(SenderEntry& entry, int id, const std::string& reason);
  SenderEntry* FindSender(const proton::sender& sender, int* id);
  void SettleDelivery(const proton::tracker& tracker, const std::string& reason);

  proton::connection m_connection;
  Outcome m_openOutcome;
  Outcome m_closeOutcome;
  bool m_closing = false;
  std::map<int, SenderEntry> m_senders;
  std::map<std::string, Pending> m_deliveries;  // by delivery tag
  uint64_t m_nextTag = 0;

  std::mutex m_mutex;
  std::string m_failure;  // under m_mutex
  proton::work_queue* m_workQueue = nullptr;  // under m_mutex
};

}  // namespace cms::amqp
