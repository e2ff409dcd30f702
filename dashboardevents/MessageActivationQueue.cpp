// The event queue of the message task.
#include "dashboardevents/MessageActivationQueue.h"

#include "dashboardevents/MessageBase.h"

MessageActivationQueue::MessageActivationQueue(size_t limit) : m_limit(limit), m_bActive(true), m_bTakersReleased(false) {}

MessageActivationQueue::~MessageActivationQueue() { flush(); }

bool MessageActivationQueue::enqueue(std::unique_ptr<MessageBase>& message) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The limit counts events: with the default 1024, the 1025th put fails until one is taken.
    if (!m_bActive || m_messages.size() >= m_limit) return false;
    m_messages.push_back(std::move(message));
  }
  // Notified after the lock is dropped, so the woken taker need not wait for the mutex again.
  m_notEmpty.notify_one();
  return true;
}

std::unique_ptr<MessageBase> MessageActivationQueue::dequeue() {
  std::unique_lock<std::mutex> lock(m_mutex);
  // The predicate guards against spurious wake-ups; deactivation or release also ends the wait
  // even while events are queued.
  m_notEmpty.wait(lock, [this] { return !m_bActive || m_bTakersReleased || !m_messages.empty(); });
  // Events still queued stay queued here; none is returned while takers are released or the queue
  // is inactive.
  if (!m_bActive || m_bTakersReleased) return nullptr;
  return popFront();
}

std::unique_ptr<MessageBase> MessageActivationQueue::dequeueNoWait() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Unlike dequeue, this ignores released takers; only deactivation stops it.
  if (!m_bActive || m_messages.empty()) return nullptr;
  return popFront();
}

std::unique_ptr<MessageBase> MessageActivationQueue::popFront() {
  // Moved out before pop_front so the event is not destroyed with its deque slot.
  std::unique_ptr<MessageBase> message = std::move(m_messages.front());
  m_messages.pop_front();
  return message;
}

void MessageActivationQueue::activate() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Does not clear the takers-released flag; resumeTakers does that separately.
  m_bActive = true;
}

void MessageActivationQueue::deactivate() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bActive = false;
  }
  // notify_all, since every blocked taker must see the flag and return null.
  m_notEmpty.notify_all();
}

void MessageActivationQueue::releaseTakers() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bTakersReleased = true;
  }
  m_notEmpty.notify_all();
}

void MessageActivationQueue::resumeTakers() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bTakersReleased = false;
}

bool MessageActivationQueue::isActive() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_bActive;
}

size_t MessageActivationQueue::flush() {
  std::deque<std::unique_ptr<MessageBase>> dropped;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The swap empties the queue in one step while the lock is held only briefly.
    dropped.swap(m_messages);
  }
  // Deleted outside the lock (as `dropped` goes): an event's destructor is the poster's code.
  return dropped.size();
}

bool MessageActivationQueue::isFull() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Full at the limit itself, the same test enqueue uses.
  return m_messages.size() >= m_limit;
}

size_t MessageActivationQueue::size() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_messages.size();
}
