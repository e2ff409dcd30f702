// The broker sender and its renewal tick.
#include "dashboardevents/AMQSender.h"

#include <exception>

#include "dashboardevents/AMQProducer.h"
#include "dashboardevents/PanelEventsException.h"
#include "dashboardevents/ProducerFactory.h"
#include "family/cms/ActiveMQCPP.h"
#include "family/cms/CMSException.h"
#include "family/qelplatform/Tracer.h"
#include "family/sysconfig/DashBoardConfig.h"
#include "platform/afx/CException.h"

namespace {

// This is the buffer size, in wide characters, for a CException's text.
constexpr UINT kMaxExceptionText = 1024;

// Traces whatever the current exception is, in the words of `where` ("AMQSender::sendMessage()").
void TraceCurrentException(const char* where) {
  // Rethrowing the exception being handled means this must only be called inside a catch block.
  // Outside one, throw with no operand calls std::terminate.
  try {
    throw;
  } catch (const PanelEventsException& error) {
    // %S puts the narrow `where` text into the wide format string.
    Tracer::TraceError(L"caught PanelEventsException in %S: %s", where, error.getDetail().c_str());
  } catch (const cms::CMSException& error) {
    Tracer::TraceError("caught CMSException in Dashboard %s: %s", where, error.getMessage().c_str());
  } catch (const CException& error) {
    wchar_t text[kMaxExceptionText] = {};
    // When no text can be had, only the place is traced.
    if (error.GetErrorMessage(text, kMaxExceptionText)) {
      Tracer::TraceError(L"caught CException in Dashboard %S: %s", where, text);
    } else {
      Tracer::TraceError("caught CException in Dashboard %s", where);
    }
  } catch (const std::exception& error) {
    if (error.what() != nullptr && error.what()[0] != '\0') {
      Tracer::TraceError("caught std::exception in Dashboard %s: %s", where, error.what());
    } else {
      Tracer::TraceError("caught std::exception in Dashboard %s", where);
    }
  } catch (...) {
    Tracer::TraceError("caught unknown exception in Dashboard %s", where);
  }
}

}  // namespace

// The renewal thread is given OnTimer as its work, so each request it receives runs one renewal
// pass.
AMQSender::AMQSender()
    : m_bLibraryInitialised(false), m_pRenewal(std::make_unique<CServiceReloadThread>([this] { OnTimer(); })) {}

AMQSender::~AMQSender() {
  // No tick and no renewal may run while the producers go; a renewal under way ends after its broker.
  CancelTimer();
  // A renewal loop already in OnTimer sees this flag before its next producer and stops.
  m_bClosing = true;
  m_pRenewal.reset();
  // Taking the mutex waits for any OnTimer still inside its loop, including one called through
  // AMQTask::renewConnections, before the producers are destroyed.
  std::lock_guard<std::mutex> lock(m_mutex);
  m_producers.clear();
  if (m_bLibraryInitialised) activemq::library::ActiveMQCPP::shutdownLibrary();
}

void AMQSender::createMessageProducers(const DashBoardConfig& config) {
  // The broker client is initialised only on the first call. The destructor shuts it down only if
  // this happened.
  if (!m_bLibraryInitialised) {
    activemq::library::ActiveMQCPP::initializeLibrary();
    m_bLibraryInitialised = true;
  }
  const auto type = config.isDestinationTopic() ? AMQProducer::TOPIC : AMQProducer::QUEUE;
  for (const AMQBroker& broker : config.getBrokers()) {
    std::unique_ptr<AMQProducer> producer(ProducerFactory::CreateProducer());
    // The producer is kept before connecting, so a broker that fails here still has a producer for
    // the renewal to retry.
    m_producers.push_back(std::move(producer));
    try {
      m_producers.back()->initAndOpenConn(broker, type, config.getDestinationName());
    } catch (...) {
      TraceCurrentException("AMQSender::createMessageProducers()");
    }
  }
}

// With three producers where the second throws, the error is traced, the third still sends and the
// result is false. With no producers the result is true.
bool AMQSender::sendMessage(const std::vector<MessageMapper*>& fields) {
  bool allSent = true;
  for (const std::unique_ptr<AMQProducer>& producer : m_producers) {
    try {
      producer->sendMessage(fields);
    } catch (...) {
      TraceCurrentException("AMQSender::sendMessage()");
      allSent = false;
    }
  }
  return allSent;
}

void AMQSender::handle_time_out(const amTimeValue& /*time*/, const void* /*act*/) { m_pRenewal->Request(); }

void AMQSender::OnTimer() {
  // A tick that finds the mutex held (by another renewal or the destructor) returns at once
  // instead of waiting.
  std::unique_lock<std::mutex> lock(m_mutex, std::try_to_lock);
  if (!lock.owns_lock()) return;
  for (const std::unique_ptr<AMQProducer>& producer : m_producers) {
    // The closing flag is checked before each producer, so a renewal ends after the broker it is
    // currently waiting for.
    if (m_bClosing) return;
    if (producer->isConnectionGood()) continue;
    try {
      producer->renew();
    } catch (...) {
      TraceCurrentException("AMQSender::OnTimer()");
    }
  }
}
