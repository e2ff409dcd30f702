// Proton events of one broker connection turned into the outcomes its callers wait for.
#include "family/cms/ConnectionHandler.h"

#include <cstdlib>

#include <proton/binary.hpp>
#include <proton/connection.hpp>
#include <proton/delivery_mode.hpp>
#include <proton/error_condition.hpp>
#include <proton/sender_options.hpp>
#include <proton/session.hpp>
#include <proton/target.hpp>
#include <proton/tracker.hpp>
#include <proton/transport.hpp>

namespace cms::amqp {

namespace {

constexpr const char kSenderNamePrefix[] = "cms-sender-";

// Settles a waiter at most once. The promise gets the reason (empty for success) and the pointer
// is dropped, so a second call on the same Outcome is a no-op instead of a second set_value.
void Settle(Outcome& outcome, const std::string& reason) {
  if (outcome) {
    outcome->set_value(reason);
    outcome.reset();
  }
}

std::string Describe(const proton::error_condition& condition, const char* fallback) {
  return condition ? condition.what() : std::string(fallback);
}

// Delivery tags are raw bytes, here the 8-byte counters DoSend makes. Copied byte for byte into a
// string, they serve as keys of m_deliveries.
std::string TagKey(const proton::binary& tag) { return std::string(tag.begin(), tag.end()); }

}  // namespace

ConnectionHandler::~ConnectionHandler() = default;

// Only the first reason is kept, so later events cannot overwrite why the connection first failed.
void ConnectionHandler::Fail(const std::string& reason) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_failure.empty()) {
    m_failure = reason;
  }
}

std::string ConnectionHandler::Failure() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_failure;
}

// Waiters get the first recorded failure, which may differ from reason. A close that was asked for
// is settled empty, so Close sees success. Pending deliveries are settled and dropped, while
// sender entries stay in m_senders.
void ConnectionHandler::FailAll(const std::string& reason) {
  Fail(reason);
  const std::string failure = Failure();
  Settle(m_openOutcome, failure);
  Settle(m_closeOutcome, m_closing ? std::string() : failure);
  for (auto& [id, entry] : m_senders) {
    if (entry.failure.empty()) {
      entry.failure = failure;
    }
    Settle(entry.attach, failure);
  }
  for (auto& [tag, pending] : m_deliveries) {
    Settle(pending.outcome, failure);
  }
  m_deliveries.clear();
}

// Settles the pending attach, if any, and every delivery of this sender with the sender's first
// failure. The entry itself stays until DoCloseSender erases it.
void ConnectionHandler::FailSender(SenderEntry& entry, int id, const std::string& reason) {
  if (entry.failure.empty()) {
    entry.failure = reason;
  }
  Settle(entry.attach, entry.failure);
  for (auto it = m_deliveries.begin(); it != m_deliveries.end();) {
    if (it->second.sender == id) {
      Settle(it->second.outcome, entry.failure);
      it = m_deliveries.erase(it);
    } else {
      ++it;
    }
  }
}

// Recovers the id from the link name set in DoOpenSender; "cms-sender-7" gives 7. A link with
// another name, or with an id no longer in m_senders, gives null.
ConnectionHandler::SenderEntry* ConnectionHandler::FindSender(const proton::sender& sender, int* id) {
  const std::string name = sender.name();
  if (name.rfind(kSenderNamePrefix, 0) != 0) {
    return nullptr;
  }
  // sizeof counts the terminating null, hence the minus one.
  const int key = std::atoi(name.c_str() + sizeof(kSenderNamePrefix) - 1);
  auto it = m_senders.find(key);
  if (it == m_senders.end()) {
    return nullptr;
  }
  *id = key;
  return &it->second;
}

void ConnectionHandler::SettleDelivery(const proton::tracker& tracker, const std::string& reason) {
  auto it = m_deliveries.find(TagKey(tracker.tag()));
  if (it != m_deliveries.end()) {
    Settle(it->second.outcome, reason);
    m_deliveries.erase(it);
  }
}

// The attach outcome is kept in the entry, not settled here. on_sender_open, on_sender_close or
// on_sender_error settles it once the broker answers.
void ConnectionHandler::DoOpenSender(int id, const std::string& address, Outcome outcome) {
  const std::string failure = Failure();
  if (!failure.empty()) {
    Settle(outcome, failure);
    return;
  }
  try {
    proton::sender_options options;
    options.name(kSenderNamePrefix + std::to_string(id));
    options.delivery_mode(proton::delivery_mode::AT_LEAST_ONCE);
    proton::sender sender = m_connection.open_sender(address, options);
    m_senders[id] = SenderEntry{sender, std::move(outcome), {}};
  } catch (const std::exception& e) {
    Settle(outcome, std::string("cannot open a sender: ") + e.what());
  }
}

void ConnectionHandler::DoSend(int id, const proton::message& message, Outcome outcome) {
  const std::string failure = Failure();
  if (!failure.empty()) {
    Settle(outcome, failure);
    return;
  }
  auto it = m_senders.find(id);
  if (it == m_senders.end()) {
    Settle(outcome, "the producer is closed");
    return;
  }
  if (!it->second.failure.empty()) {
    Settle(outcome, it->second.failure);
    return;
  }
  // Tags count up from 1 and hold the counter's bytes in host order, so each delivery on this
  // connection gets its own key.
  const uint64_t number = ++m_nextTag;
  const proton::binary tag(reinterpret_cast<const uint8_t*>(&number),
                           reinterpret_cast<const uint8_t*>(&number) + sizeof number);
  try {
    // The outcome moves into m_deliveries only after send returns. If send throws, it is still
    // held here and the catch settles it with the error.
    it->second.sender.send(message, tag);
    m_deliveries[TagKey(tag)] = Pending{id, std::move(outcome)};
  } catch (const std::exception& e) {
    Settle(outcome, std::string("cannot send: ") + e.what());
  }
}

void ConnectionHandler::DoCloseSender(int id) {
  auto it = m_senders.find(id);
  if (it == m_senders.end()) {
    return;
  }
  // Waiters are settled before the entry is erased. The broker's later detach then finds no entry
  // and is ignored.
  FailSender(it->second, id, "the producer is closed");
  if (it->second.sender.active()) {
    it->second.sender.close();
  }
  m_senders.erase(it);
}

// Setting m_closing first makes FailAll and the later on_connection_close treat this close as
// asked for. If the connection is not active, the close is settled at once instead of waiting for
// the broker.
void ConnectionHandler::DoClose(Outcome outcome) {
  m_closing = true;
  FailAll("the connection is closed");
  if (m_connection && m_connection.active()) {
    m_closeOutcome = std::move(outcome);
    m_connection.close();
  } else {
    Settle(outcome, std::string());
  }
}

void ConnectionHandler::ReleaseHandles() {
  m_senders.clear();
  m_deliveries.clear();
  // Assigning an empty connection drops the handle kept here; this is done only after the
  // container thread has ended.
  m_connection = proton::connection();
}

proton::work_queue* ConnectionHandler::WorkQueue() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_workQueue;
}

// The work queue is published under the mutex before the open is settled, so a caller woken by the
// open can already hand over work.
void ConnectionHandler::on_connection_open(proton::connection& connection) {
  m_connection = connection;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_workQueue = &connection.work_queue();
  }
  Settle(m_openOutcome, std::string());
}

// A close that answers DoClose only settles the close. One the broker sends unasked fails
// everything with the broker's reason.
void ConnectionHandler::on_connection_close(proton::connection& connection) {
  if (m_closing) {
    Settle(m_closeOutcome, std::string());
    return;
  }
  FailAll("the broker closed the connection: " + Describe(connection.error(), "no reason given"));
}

void ConnectionHandler::on_connection_error(proton::connection& connection) {
  FailAll("the broker closed the connection: " + Describe(connection.error(), "no reason given"));
}

void ConnectionHandler::on_transport_error(proton::transport& transport) {
  FailAll("connection lost: " + Describe(transport.error(), "no reason given"));
}

// Fails every waiter still pending when the transport ends. After a requested close, FailAll has
// already settled the close, so the second Settle has nothing left to do.
void ConnectionHandler::on_transport_close(proton::transport&) {
  FailAll("the connection is closed");
  Settle(m_closeOutcome, std::string());
}

void ConnectionHandler::on_session_error(proton::session& session) {
  FailAll("the broker ended the session: " + Describe(session.error(), "no reason given"));
}

void ConnectionHandler::on_sender_open(proton::sender& sender) {
  int id = 0;
  SenderEntry* entry = FindSender(sender, &id);
  // A refused attach comes back without a target; its detach with the reason follows.
  if (entry != nullptr && !sender.target().address().empty()) {
    Settle(entry->attach, std::string());
  }
}

// A detach fails the sender's waiters but keeps its entry, so later sends on that id get this
// reason until CloseSender erases it.
void ConnectionHandler::on_sender_close(proton::sender& sender) {
  int id = 0;
  SenderEntry* entry = FindSender(sender, &id);
  if (entry != nullptr) {
    FailSender(*entry, id, "the broker detached the producer: " + Describe(sender.error(), "no reason given"));
  }
}

void ConnectionHandler::on_sender_error(proton::sender& sender) {
  int id = 0;
  SenderEntry* entry = FindSender(sender, &id);
  if (entry != nullptr) {
    FailSender(*entry, id, "the broker refused the producer: " + Describe(sender.error(), "no reason given"));
  }
}

void ConnectionHandler::on_tracker_accept(proton::tracker& tracker) { SettleDelivery(tracker, std::string()); }

// Like accept, reject settles and drops the pending delivery, so the later settle event finds
// nothing.
void ConnectionHandler::on_tracker_reject(proton::tracker& tracker) {
  SettleDelivery(tracker, "the broker rejected the message");
}

void ConnectionHandler::on_tracker_release(proton::tracker& tracker) {
  SettleDelivery(tracker, "the broker released the message undelivered");
}

void ConnectionHandler::on_tracker_settle(proton::tracker& tracker) {
  // Accepted, rejected and released deliveries are gone by now; this one was settled without an outcome.
  SettleDelivery(tracker, "the broker settled the message without accepting it");
}

// Stopping the container fails whatever is still waiting, so no caller blocks on a thread that has
// ended.
void ConnectionHandler::on_container_stop(proton::container&) { FailAll("the connection is closed"); }

// Any other reported error fails the whole connection, with a fixed text when the condition
// carries none.
void ConnectionHandler::on_error(const proton::error_condition& condition) {
  FailAll(Describe(condition, "unknown connection error"));
}

}  // namespace cms::amqp
