// Delivers each dashboard event to every configured broker through one producer per broker, and, as a
// repeating timer, renews the producers whose connection has broken. The timer's tick only wakes the
// sender's own renewal thread: a renewal waits for brokers that may never answer, and the proactor loop the
// timer runs on also runs SMTP sessions.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "Common/amACEFramework/amScheduledTimer.h"
#include "family/qel_system/CServiceReloadThread.h"

class AMQProducer;
class DashBoardConfig;
class MessageMapper;

class AMQSender : public amScheduledTimer {
 public:
  AMQSender();
  // Stops the renewal timer, closes every producer and shuts the broker client down.
  ~AMQSender() override;

  // Initialises the broker client and makes one producer per broker of the configuration, in order. A
  // broker that cannot be reached is traced; its producer stays, not connected, for the renewal.
  void createMessageProducers(const DashBoardConfig& config);
  // The proactor's tick: asks the renewal thread for a renewal and returns at once.
  void handle_time_out(const amTimeValue& time, const void* act) override;
  // Renews every producer that is not connected, on the calling thread; skipped when another renewal or the
  // destructor is busy. Once the sender is being destroyed, no further producer is tried.
  void OnTimer() override;
  // Sends to every producer, also after one has failed; true only when every producer sent.
  virtual bool sendMessage(const std::vector<MessageMapper*>& fields);

  size_t getProducerCount() const { return m_producers.size(); }
  AMQProducer* getProducer(size_t index) const { return m_producers.at(index).get(); }

 private:
  std::vector<std::unique_ptr<AMQProducer>> m_producers;
  std::mutex m_mutex;  // the renewal tick against another tick and the destructor
  bool m_bLibraryInitialised;
  std::atomic<bool> m_bClosing{false};  // set by the destructor: a renewal under way tries no further broker
  // The sender's own thread (the service base's folding request thread), on which the ticks' renewals run;
  // last: its thread runs OnTimer over the members above.
  std::unique_ptr<CServiceReloadThread> m_pRenewal;
};
