// One broker connection on its own proton container thread; callers wait, bounded, for each answer.
#include "family/cms/AmqpConnectionCore.h"

#include <future>

#include <proton/connection_options.hpp>
#include <proton/container.hpp>
#include <proton/work_queue.hpp>

#include "family/cms/CMSException.h"
#include "family/cms/ConnectionHandler.h"

namespace cms::amqp {

namespace {

// How long a close waits for the broker's answer before the transport is dropped.
constexpr std::chrono::milliseconds kCloseWait{2000};

std::string ConnectUrl(const ConnectSettings& settings) {
  const bool v6 = settings.host.find(':') != std::string::npos;
  return "amqp://" + (v6 ? "[" + settings.host + "]" : settings.host) + ":" + settings.port;
}

// The outcome's reason, or timeoutReason when there was none in time.
std::string Await(std::future<std::string>& future, std::chrono::milliseconds limit, const std::string& timeoutReason) {
  // An empty result means success. Close passes an empty timeoutReason, so a close that gets no
  // answer in time counts as done.
  if (future.wait_for(limit) != std::future_status::ready) {
    return timeoutReason;
  }
  try {
    return future.get();
  } catch (const std::future_error&) {
    // The container ended before it ran the work that held the promise.
    return "the connection is closed";
  }
}

}  // namespace

AmqpConnectionCore::AmqpConnectionCore(const ConnectSettings& settings)
    : m_settings(settings), m_handler(std::make_unique<ConnectionHandler>()) {}

std::shared_ptr<AmqpConnectionCore> AmqpConnectionCore::Open(const ConnectSettings& settings) {
  std::shared_ptr<AmqpConnectionCore> core(new AmqpConnectionCore(settings));
  auto outcome = std::make_shared<std::promise<std::string>>();
  std::future<std::string> opened = outcome->get_future();
  core->m_handler->ExpectOpen(outcome);
  // The handler now holds the only reference, so if the container ends without running it, the
  // promise is destroyed unset and get() throws future_error, which Await reports.
  outcome.reset();
  try {
    core->Start();
  } catch (const std::exception& e) {
    throw CMSException("cannot connect to the broker " + settings.host + ":" + settings.port + ": " + e.what());
  }
  // Empty means the broker answered the open. If this throws, the core is destroyed: Close then
  // finds m_work null, marks the handler failed and joins the thread.
  const std::string reason = Await(opened, settings.connectTimeout, "no answer in time");
  if (!reason.empty()) {
    throw CMSException("cannot connect to the broker " + settings.host + ":" + settings.port + ": " + reason);
  }
  // Set before the open was announced, so it is there now.
  core->m_work = core->m_handler->WorkQueue();
  return core;
}

void AmqpConnectionCore::Start() {
  m_container = std::make_unique<proton::container>();
  // The thread runs until this object stops it, so queued work always runs.
  m_container->auto_stop(false);

  proton::connection_options options(*m_handler);
  options.sasl_enabled(true);
  // Without a user name only ANONYMOUS is offered. With one, PLAIN is allowed even over an
  // unencrypted transport.
  if (m_settings.username.empty()) {
    options.sasl_allowed_mechs("ANONYMOUS");
  } else {
    options.user(m_settings.username).password(m_settings.password);
    options.sasl_allowed_mechs("PLAIN").sasl_allow_insecure_mechs(true);
  }
  m_container->connect(ConnectUrl(m_settings), options);
  // The thread is started after connect is queued; run returns once StopThread calls stop.
  m_thread = std::thread([this] {
    try {
      m_container->run();
    } catch (const std::exception& e) {
      // Still on the container's thread: nobody else touches the handler's proton state now.
      m_handler->Abandon(std::string("the connection's thread failed: ") + e.what());
    }
  });
}

AmqpConnectionCore::~AmqpConnectionCore() { Close(); }

// m_work is cleared first, so Submit refuses new work. The join comes before ReleaseHandles, so
// handles are released only after the container thread has finished. joinable makes a second call
// do nothing.
void AmqpConnectionCore::StopThread() noexcept {
  m_work = nullptr;
  if (m_thread.joinable()) {
    m_container->stop();
    m_thread.join();
    m_handler->ReleaseHandles();
  }
}

// Runs under m_workMutex, so it cannot race Close clearing m_work. It returns false when there is
// no work queue or add refuses the work. The raw handler pointer stays valid because the thread is
// joined before the core, and with it the handler, goes away.
bool AmqpConnectionCore::Submit(const std::function<void(ConnectionHandler&)>& work) {
  std::lock_guard<std::mutex> lock(m_workMutex);
  ConnectionHandler* handler = m_handler.get();
  return m_work != nullptr && m_work->add([handler, work] { work(*handler); });
}

// Asks the handler to close, waiting at most kCloseWait, then marks the handler failed so later
// calls throw, then stops the thread. The lock is held throughout, so Submit waits. A second call
// skips the close request and only marks the handler failed again.
void AmqpConnectionCore::Close() noexcept {
  std::lock_guard<std::mutex> lock(m_workMutex);
  if (m_work != nullptr) {
    auto outcome = std::make_shared<std::promise<std::string>>();
    std::future<std::string> closed = outcome->get_future();
    ConnectionHandler* handler = m_handler.get();
    if (m_work->add([handler, outcome] { handler->DoClose(outcome); })) {
      Await(closed, kCloseWait, std::string());
    }
  }
  m_handler->Fail("the connection is closed");
  StopThread();
}

void AmqpConnectionCore::MarkFailed(const std::string& reason) { m_handler->Fail(reason); }

// An empty failure text means the connection is still usable.
void AmqpConnectionCore::ThrowIfUnusable() {
  const std::string failure = m_handler->Failure();
  if (!failure.empty()) {
    throw CMSException("broker " + m_settings.host + ":" + m_settings.port + ": " + failure);
  }
}

// Returns empty on success, "the connection is closed" when Submit refuses the work, or the
// broker's reason. Only a timeout marks the whole connection failed; a reason the broker gives
// leaves it usable.
std::string AmqpConnectionCore::Run(const std::function<void(ConnectionHandler&, Outcome)>& work,
                                    const std::string& timeoutReason) {
  auto outcome = std::make_shared<std::promise<std::string>>();
  std::future<std::string> answered = outcome->get_future();
  if (!Submit([work, outcome](ConnectionHandler& handler) { work(handler, outcome); })) {
    return "the connection is closed";
  }
  const std::string reason = Await(answered, m_settings.sendTimeout, timeoutReason);
  // A timeout is recognised by its text alone.
  if (reason == timeoutReason) {
    // What the broker does with it now is unknown: start afresh on a new connection.
    MarkFailed(timeoutReason);
  }
  return reason;
}

int AmqpConnectionCore::OpenSender(const std::string& address) {
  ThrowIfUnusable();
  // fetch_add gives concurrent opens distinct ids; ids are never reused.
  const int id = m_nextSender.fetch_add(1);
  const std::string reason = Run(
      [id, address](ConnectionHandler& handler, Outcome outcome) { handler.DoOpenSender(id, address, outcome); },
      "the broker did not answer the producer's attach in time");
  if (!reason.empty()) {
    // Clears the sender's half-made state before throwing; CloseSender is noexcept, so the caller
    // sees the CMSException below.
    CloseSender(id);
    throw CMSException("broker " + m_settings.host + ":" + m_settings.port + ", address \"" + address +
                       "\": " + reason);
  }
  return id;
}

void AmqpConnectionCore::Send(int sender, const proton::message& message) {
  ThrowIfUnusable();
  const std::string reason = Run(
      [sender, message](ConnectionHandler& handler, Outcome outcome) { handler.DoSend(sender, message, outcome); },
      "the broker did not accept the message in time");
  if (!reason.empty()) {
    throw CMSException("broker " + m_settings.host + ":" + m_settings.port + ": " + reason);
  }
}

void AmqpConnectionCore::CloseSender(int sender) noexcept {
  // Submit's result is ignored: on a closed connection there is nothing left to close.
  Submit([sender](ConnectionHandler& handler) { handler.DoCloseSender(sender); });
}

}  // namespace cms::amqp
