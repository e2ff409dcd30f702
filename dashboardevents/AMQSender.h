// Delivers each dashboard event to every configured broker through one producer per broker, and, as a
// repeating timer, renews the producers whose connection has broken.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "Common/amACEFramework/amScheduledTimer.h"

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
  // Renews every producer that is not connected; skipped when another tick or the destructor is busy.
  void OnTimer() override;
  // Sends to every producer, also after one has failed; true only when every producer sent.
  virtual bool sendMessage(const std::vector<MessageMapper*>& fields);

  size_t getProducerCount() const { return m_producers.size(); }
  AMQProducer* getProducer(size_t index) const { return m_producers.at(index).get(); }

 private:
  std::vector<std::unique_ptr<AMQProducer>> m_producers;
  std::mutex m_mutex;  // the renewal tick against another tick and the destructor
  bool m_bLibraryInitialised;
};
