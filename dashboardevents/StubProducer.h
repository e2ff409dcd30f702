// A producer without a broker, for tests of the sender and the task: it counts the events it "sends" and
// signals each attempt. An event whose first field is a LongMappedMessage named "BadMessage" breaks its
// connection instead, as a failing broker would.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "dashboardevents/AMQProducer.h"
#include "platform/win/WinTypes.h"

class StubProducer : public AMQProducer {
 public:
  StubProducer();
  ~StubProducer() override;

  void initAndOpenConn(const AMQBroker& broker, AMQ_DESTINATION_TYPE type,
                       const std::wstring& destinationName) override;
  void renew() override;
  void sendMessage(const std::vector<MessageMapper*>& fields) override;

  // Waits for the sent event (manual reset); whether it was signalled within the time.
  bool waitForMessageSentEvent(DWORD milliseconds = INFINITE);
  void ResetMessageSentEvent();
  int32_t getNumberOfMessagesSent();
  void resetNumberOfMessagesSent();

 private:
  std::mutex m_eventMutex;
  std::condition_variable m_sentChanged;
  bool m_bSent;
  int32_t m_sentCount;
};
