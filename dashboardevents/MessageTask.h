// The one process-wide object through which dashboard events leave the process. Posters hand it events
// (it owns them from then on); one queue thread sends them in order through the broker sender.
#pragma once

#include <cstddef>

class DashBoardConfig;
class MessageBase;

class MessageTask {
 public:
  // The process's task, made on first use and never destroyed: events may be posted from any thread
  // until the process ends.
  static MessageTask* GetInstance();

  virtual ~MessageTask();
  MessageTask(const MessageTask&) = delete;
  MessageTask& operator=(const MessageTask&) = delete;

  // Connects to the configuration's brokers and starts the queue thread; with startRenewTimer the
  // sender renews broken connections every DashBoardRegistry::getConnectionRenewTimer() seconds. Ends a
  // previous run first. Throws PanelEventsException when the thread cannot be started.
  virtual void initAndStart(const DashBoardConfig& config, bool startRenewTimer) = 0;
  // Ends the queue thread; queued events are discarded unsent and posts fail until the next initAndStart.
  virtual void stop() = 0;
  // Deletes the sender with its broker connections.
  virtual void cleanup() = 0;
  // Takes ownership of message (also when queueing it fails).
  virtual void PostMessage(MessageBase* message) = 0;
  // Renews the broken broker connections now, on the caller's thread.
  virtual void renewConnections() = 0;
  virtual size_t getQueuedMessagesCount() = 0;

 protected:
  MessageTask() = default;
};
