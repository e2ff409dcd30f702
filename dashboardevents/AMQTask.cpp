// The message task and its queue thread.
#include "dashboardevents/AMQTask.h"

#include <chrono>
#include <ctime>
#include <exception>
#include <system_error>

#include "dashboardevents/AMQSender.h"
#include "dashboardevents/MessageBase.h"
#include "dashboardevents/PanelEventsException.h"
#include "family/qelplatform/Tracer.h"
#include "family/qelregistry/QELRegistry.h"
#include "platform/afx/CException.h"

namespace {

constexpr UINT kMaxExceptionText = 1024;

}  // namespace

AMQTask::AMQTask() : m_bRunEnding(false) {}

AMQTask::~AMQTask() {
  endRun(false);
  std::lock_guard<std::mutex> lock(m_senderMutex);
  m_pSender.reset();
}

void AMQTask::initAndStart(const DashBoardConfig& config, bool startRenewTimer) {
  // Events posted before the first run, or waiting at a reload, are sent by the new run.
  endRun(true);
  m_lastSent.clear();
  {
    std::lock_guard<std::mutex> lock(m_senderMutex);
    // The old sender and its connections go before the new one initialises the broker client.
    m_pSender.reset();
    auto sender = std::make_unique<AMQSender>();
    sender->createMessageProducers(config);
    if (startRenewTimer) {
      sender->SetInterval(static_cast<uint32_t>(QELRegistry::getDashboardRegistry().getConnectionRenewTimer()));
      sender->Schedule();
    }
    m_pSender = std::move(sender);
  }
  m_queue.activate();
  {
    std::lock_guard<std::mutex> lock(m_runMutex);
    m_bRunEnding = false;
  }
  try {
    m_thread = std::thread(&AMQTask::svc, this);
  } catch (const std::system_error&) {
    stop();
    throw PanelEventsException(PanelEventsException::SEND_THREAD_NOT_STARTED, "UNKNOWN", 0,
                               L"Failed to activate the task to send messages");
  }
}

void AMQTask::stop() { endRun(false); }

void AMQTask::endRun(bool keepQueued) {
  {
    std::lock_guard<std::mutex> lock(m_senderMutex);
    if (m_pSender) m_pSender->CancelTimer();
  }
  if (keepQueued) {
    // Posts go on being queued while the thread ends.
    m_queue.releaseTakers();
  } else {
    m_queue.deactivate();
    m_queue.flush();
  }
  {
    std::lock_guard<std::mutex> lock(m_runMutex);
    m_bRunEnding = true;
  }
  m_runEndingChanged.notify_all();
  if (m_thread.joinable()) m_thread.join();

  std::unique_ptr<MessageBase> held = std::move(m_pHeldForRequeue);
  if (keepQueued) {
    m_queue.resumeTakers();
    if (held) postMessage(held.release(), false);
  }
}

void AMQTask::cleanup() {
  // The queue thread sends through the sender: it must not outlive it.
  if (m_thread.joinable()) stop();
  std::lock_guard<std::mutex> lock(m_senderMutex);
  m_pSender.reset();
}

void AMQTask::PostMessage(MessageBase* message) { postMessage(message, true); }

void AMQTask::postMessage(MessageBase* message, bool stamp) {
  if (message == nullptr) return;
  // The task owns the event from here on, whether or not it gets queued.
  std::unique_ptr<MessageBase> owned(message);
  std::lock_guard<std::mutex> lock(m_postMutex);
  try {
    if (m_queue.isFull()) {
      Tracer::TraceError("Dashboard activation queue is is full - removing the oldest message");
      m_queue.dequeueNoWait();  // deleted as it goes
    }
    if (stamp) {
      const int64_t now = static_cast<int64_t>(std::time(nullptr));
      owned->setQueuedTime(now);
    }
    if (!m_queue.enqueue(owned)) Tracer::TraceError("Failed to queue a message to send to dashboard");
  } catch (const CException& error) {
    wchar_t text[kMaxExceptionText] = {};
    if (error.GetErrorMessage(text, kMaxExceptionText)) {
      Tracer::TraceError(L"caught CException in AMQTask::PostMessage(): %s", text);
    } else {
      Tracer::TraceError("caught CException in AMQTask::PostMessage()");
    }
  } catch (const std::exception& error) {
    if (error.what() != nullptr && error.what()[0] != '\0') {
      Tracer::TraceError("caught std::exception in AMQTask::PostMessage(): %s", error.what());
    } else {
      Tracer::TraceError("caught std::exception in AMQTask::PostMessage()");
    }
  } catch (...) {
    Tracer::TraceError("caught unknown exception in AMQTask::PostMessage()");
  }
}

int AMQTask::svc() {
  for (;;) {
    std::unique_ptr<MessageBase> message = m_queue.dequeue();
    if (message == nullptr) return 0;
    try {
      const int32_t eventId = message->getEventId();
      const int64_t queuedTime = message->getQueuedTime();
      const auto last = m_lastSent.find(eventId);
      if (last != m_lastSent.end() && last->second > queuedTime) continue;  // stale: deleted unsent
      // Recorded before sending, so that a failed send counts too.
      m_lastSent[eventId] = queuedTime;
      message->setMessageSender(m_pSender.get());
      if (message->call() == -1 && message->isMessageToBeRequeued()) {
        if (!waitBeforeRequeue()) {
          m_pHeldForRequeue = std::move(message);
          return 0;
        }
        // Its first queued time is kept: it goes behind newer events and keeps its place in time.
        postMessage(message.release(), false);
      }
    } catch (...) {
      Tracer::TraceError("exception occurred in AMQTask::svc()");
    }
  }
}

bool AMQTask::waitBeforeRequeue() {
  std::unique_lock<std::mutex> lock(m_runMutex);
  return !m_runEndingChanged.wait_for(lock, std::chrono::seconds(REQUEUE_DELAY_SECONDS),
                                      [this] { return m_bRunEnding; });
}

void AMQTask::renewConnections() {
  std::lock_guard<std::mutex> lock(m_senderMutex);
  if (m_pSender) m_pSender->OnTimer();
}

size_t AMQTask::getQueuedMessagesCount() { return m_queue.size(); }
