// The message task's queue of events: first in, first out, bounded, thread-safe, with a blocking take for
// the queue thread. Deactivating it makes takes and puts fail (and wakes a blocked take) without dropping
// what is queued; flush deletes what is queued. The queue owns the events it holds.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

class MessageBase;

class MessageActivationQueue {
 public:
  // The activation queue's default high-water mark of 16 KiB, each queued request counting 16 bytes.
  static constexpr size_t DEFAULT_LIMIT = 1024;

  explicit MessageActivationQueue(size_t limit = DEFAULT_LIMIT);
  // Deletes what is still queued.
  ~MessageActivationQueue();
  MessageActivationQueue(const MessageActivationQueue&) = delete;
  MessageActivationQueue& operator=(const MessageActivationQueue&) = delete;

  // Takes the event (leaving `message` null) and returns true; false leaves it with the caller when the queue
  // is deactivated or full.
  bool enqueue(std::unique_ptr<MessageBase>& message);
  // The oldest event, waiting for one; null once the queue is deactivated or its takers are released.
  std::unique_ptr<MessageBase> dequeue();
  // The oldest event without waiting; null when there is none or the queue is deactivated.
  std::unique_ptr<MessageBase> dequeueNoWait();

  void activate();
  void deactivate();
  bool isActive() const;
  // Makes dequeue return null (a blocked one at once) while puts go on, so that a taker thread can be
  // ended without the queue refusing events; resumeTakers undoes it.
  void releaseTakers();
  void resumeTakers();
  // Deletes every queued event; how many there were.
  size_t flush();

  bool isFull() const;
  size_t size() const;
  size_t limit() const { return m_limit; }

 private:
  std::unique_ptr<MessageBase> popFront();  // under m_mutex, queue not empty

  const size_t m_limit;
  mutable std::mutex m_mutex;
  std::condition_variable m_notEmpty;
  std::deque<std::unique_ptr<MessageBase>> m_messages;
  bool m_bActive;
  bool m_bTakersReleased;
};
