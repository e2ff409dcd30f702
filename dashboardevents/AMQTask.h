// The message task: one queue thread takes events in posting order, drops stale ones (older than the last
// sent event of the same id), sends the rest through the broker sender, requeues failed events that ask for
// it after 5 seconds, and deletes every event when it is done with it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "dashboardevents/MessageActivationQueue.h"
#include "dashboardevents/MessageTask.h"

class AMQSender;

class AMQTask : public MessageTask {
 public:
  static constexpr int REQUEUE_DELAY_SECONDS = 5;

  ~AMQTask() override;

  void initAndStart(const DashBoardConfig& config, bool startRenewTimer) override;
  void stop() override;
  void cleanup() override;
  void PostMessage(MessageBase* message) override;
  void renewConnections() override;
  size_t getQueuedMessagesCount() override;

 private:
  friend class MessageTask;
  AMQTask();

  void postMessage(MessageBase* message, bool stamp);
  int svc();
  // Ends the queue thread. With keepQueued, what waits stays queued (the queue active again) and an event
  // held for requeueing goes back behind it; otherwise both are deleted and the queue stays deactivated.
  void endRun(bool keepQueued);
  // Waits the requeue delay; false when the run is being ended meanwhile.
  bool waitBeforeRequeue();

  std::unique_ptr<AMQSender> m_pSender;
  std::mutex m_senderMutex;  // the sender's life against renewConnections and cleanup
  std::map<int32_t, int64_t> m_lastSent;  // event id -> queued time of the last one sent; queue thread only
  std::mutex m_postMutex;
  MessageActivationQueue m_queue;
  std::thread m_thread;

  std::mutex m_runMutex;  // with m_runEnding: interrupts the requeue wait
  std::condition_variable m_runEndingChanged;
  bool m_bRunEnding;
  std::unique_ptr<MessageBase> m_pHeldForRequeue;  // set by the queue thread when its run ends in the wait
};
