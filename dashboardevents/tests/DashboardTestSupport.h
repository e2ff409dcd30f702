// What the dashboard tests share: an event with a label that tells when it is destroyed and can pin its
// queued time, a producer that records what it is given (and can fail or hold a send), and a bounded wait.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "dashboardevents/AMQProducer.h"
#include "dashboardevents/Header.h"
#include "dashboardevents/MappedMessage.h"
#include "dashboardevents/MessageBase.h"
#include "family/cms/CMSException.h"
#include "family/sysconfig/DashBoardConfig.h"
#include "tests/harness/Wait.h"

namespace dashtest {

using harness::WaitUntil;

// Which labelled events are gone, and the queued times each was sent with; shared by events and tests.
class EventLog {
 public:
  void Destroyed(const std::string& label) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_destroyed.insert(label);
  }
  bool IsDestroyed(const std::string& label) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_destroyed.count(label) != 0;
  }
  size_t DestroyedCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_destroyed.size();
  }
  void Called(const std::string& label, int64_t queuedTime) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.emplace_back(label, queuedTime);
  }
  std::vector<int64_t> CallTimes(const std::string& label) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<int64_t> times;
    for (const auto& [name, time] : m_calls) {
      if (name == label) times.push_back(time);
    }
    return times;
  }

 private:
  std::mutex m_mutex;
  std::set<std::string> m_destroyed;
  std::vector<std::pair<std::string, int64_t>> m_calls;
};

// Header(id) and "Label"; a pinned queued time ignores the task's stamp.
class LabelledEvent : public MessageBase {
 public:
  LabelledEvent(std::shared_ptr<EventLog> log, int32_t id, std::string label, bool requeue = false,
                int64_t pinnedTime = -1)
      : m_log(std::move(log)), m_label(std::move(label)), m_pinnedTime(pinnedTime) {
    setRequeueMessage(requeue);
    addMappedMessage(new Header(id));
    addMappedMessage(new StringMappedMessage("Label", m_label));
    if (m_pinnedTime >= 0) MessageBase::setQueuedTime(m_pinnedTime);
  }
  ~LabelledEvent() override { m_log->Destroyed(m_label); }

  void setQueuedTime(const int64_t& seconds) override {
    if (m_pinnedTime < 0) MessageBase::setQueuedTime(seconds);
  }
  int call() override {
    m_log->Called(m_label, getQueuedTime());
    return MessageBase::call();
  }

 private:
  std::shared_ptr<EventLog> m_log;
  std::string m_label;
  int64_t m_pinnedTime;
};

// What a recording producer saw and how it behaves; outlives the producer, which the sender owns.
struct ProducerScript {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> sent;  // "Label" (or the event id) of every event sent, in order
  int attempts = 0;
  int renewals = 0;
  bool failSends = false;   // sends throw CMSException
  bool failRenew = false;   // renew throws CMSException
  bool holdSends = false;   // sends wait until released
  bool inSend = false;
  bool destroyed = false;
  // Whether this producer's predecessor (of an earlier run) was gone when this one was opened.
  std::shared_ptr<ProducerScript> predecessor;
  bool predecessorGoneAtOpen = false;

  std::vector<std::string> Sent() {
    std::lock_guard<std::mutex> lock(mutex);
    return sent;
  }
  int Attempts() {
    std::lock_guard<std::mutex> lock(mutex);
    return attempts;
  }
  void Set(bool ProducerScript::*flag, bool value) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      this->*flag = value;
    }
    changed.notify_all();
  }
};

inline std::string LabelOf(const std::vector<MessageMapper*>& fields) {
  for (MessageMapper* field : fields) {
    if (auto* label = dynamic_cast<StringMappedMessage*>(field); label != nullptr && label->getName() == "Label") {
      return label->value();
    }
  }
  for (MessageMapper* field : fields) {
    if (auto* header = dynamic_cast<Header*>(field)) return std::to_string(header->getEventId());
  }
  return std::string();
}

class RecordingProducer : public AMQProducer {
 public:
  explicit RecordingProducer(std::shared_ptr<ProducerScript> script) : m_script(std::move(script)) {}
  ~RecordingProducer() override {
    std::lock_guard<std::mutex> lock(m_script->mutex);
    m_script->destroyed = true;
  }

  void initAndOpenConn(const AMQBroker& broker, AMQ_DESTINATION_TYPE type,
                       const std::wstring& destinationName) override {
    setTarget(broker, type, destinationName);
    if (m_script->predecessor) {
      std::lock_guard<std::mutex> lock(m_script->predecessor->mutex);
      m_script->predecessorGoneAtOpen = m_script->predecessor->destroyed;
    }
    renew();
  }
  void renew() override {
    std::lock_guard<std::mutex> lock(m_script->mutex);
    ++m_script->renewals;
    if (m_script->failRenew) throw cms::CMSException("renew refused");
    setConnectionState(true);
  }
  void sendMessage(const std::vector<MessageMapper*>& fields) override {
    std::unique_lock<std::mutex> lock(m_script->mutex);
    ++m_script->attempts;
    m_script->inSend = true;
    m_script->changed.notify_all();
    m_script->changed.wait_for(lock, std::chrono::seconds(30), [this] { return !m_script->holdSends; });
    m_script->inSend = false;
    if (m_script->failSends) {
      setConnectionState(false);
      throw cms::CMSException("send refused");
    }
    m_script->sent.push_back(LabelOf(fields));
    m_script->changed.notify_all();
  }

 private:
  std::shared_ptr<ProducerScript> m_script;
};

inline DashBoardConfig ConfigWithBrokers(size_t count, bool topic = false, const std::wstring& name = L"QEL.Dashboard") {
  DashBoardConfig config;
  std::vector<AMQBroker> brokers;
  for (size_t i = 0; i < count; ++i) brokers.emplace_back(L"127.0.0.1", std::to_wstring(61616 + i));
  config.setBrokers(brokers);
  config.setIsDestinationTopic(topic);
  config.setDestinationName(name);
  return config;
}

}  // namespace dashtest
