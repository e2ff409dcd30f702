// Asynchronous accepts on the proactor.
#include "Common/amACEFramework/amAsynchAcceptorBase.h"

#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

#include "Common/amACEFramework/amACE_Service_Handler.h"
#include "Common/amACEFramework/amProactor.h"
#include "family/qelplatform/Tracer.h"

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

struct amAsynchAcceptorBase::Core : std::enable_shared_from_this<amAsynchAcceptorBase::Core> {
  explicit Core(asio::io_context& context) : acceptor(context) {}

  void StartAccept();
  void OnAccept(const error_code& error, tcp::socket peer);
  void HandOver(tcp::socket& peer);
  void RetryLater();

  tcp::acceptor acceptor;
  std::mutex acceptorMutex;  // every call on the acceptor object
  bool reissue = true;
  bool closed = false;
  bool passAddresses = true;
  std::mutex ownerMutex;  // held while the owner makes a handler, so close can wait for it
  amAsynchAcceptorBase* owner = nullptr;
};

// Needs acceptorMutex.
void amAsynchAcceptorBase::Core::StartAccept() {
  acceptor.async_accept([self = shared_from_this()](const error_code& error, tcp::socket peer) {
    self->OnAccept(error, std::move(peer));
  });
}

void amAsynchAcceptorBase::Core::OnAccept(const error_code& error, tcp::socket peer) {
  if (error == asio::error::operation_aborted) return;
  if (!error) {
    HandOver(peer);
  } else if (error == asio::error::no_descriptors || error == asio::error::no_buffer_space ||
             error == asio::error::no_memory || error.value() == ENFILE) {
    // Out of descriptors or memory: accepting again at once would only spin.
    Tracer::TraceError("ERROR: accept failed: %s", error.message().c_str());
    RetryLater();
    return;
  }
  std::lock_guard<std::mutex> guard(acceptorMutex);
  if (!closed && reissue) StartAccept();
}

void amAsynchAcceptorBase::Core::RetryLater() {
  auto timer = std::make_shared<asio::steady_timer>(acceptor.get_executor(), std::chrono::milliseconds(100));
  timer->async_wait([self = shared_from_this(), timer](const error_code&) {
    std::lock_guard<std::mutex> guard(self->acceptorMutex);
    if (!self->closed && self->reissue) self->StartAccept();
  });
}

void amAsynchAcceptorBase::Core::HandOver(tcp::socket& peer) {
  error_code remoteError;
  error_code localError;
  const tcp::endpoint remoteEnd = peer.remote_endpoint(remoteError);
  const tcp::endpoint localEnd = peer.local_endpoint(localError);
  if (remoteError || localError) return;  // the peer is gone already; the socket closes here
  amInetAddr remote;
  amInetAddr local;
  remote.set(remoteEnd.data(), static_cast<socklen_t>(remoteEnd.size()));
  local.set(localEnd.data(), static_cast<socklen_t>(localEnd.size()));
  error_code releaseError;
  const int socket = peer.release(releaseError);
  if (releaseError) return;
  amACE_Service_Handler* handler = nullptr;
  {
    std::lock_guard<std::mutex> guard(ownerMutex);
    if (owner != nullptr) handler = owner->make_service_handler();
  }
  if (handler == nullptr) {
    ::close(socket);
    return;
  }
  if (passAddresses) handler->addresses(remote, local);
  amMessageBlock block;
  handler->open(socket, block);
}

amAsynchAcceptorBase::amAsynchAcceptorBase() = default;

amAsynchAcceptorBase::~amAsynchAcceptorBase() { close(); }

int amAsynchAcceptorBase::open(const amInetAddr& address, size_t, bool passAddresses, int backlog, int reuseAddr,
                               amProactor* proactor, bool, int reissueAccept, int numberOfInitialAccepts) {
  if (m_pCore) {
    errno = EISCONN;
    return -1;
  }
  if (proactor == nullptr) proactor = amProactor::instance();
  auto core = std::make_shared<Core>(proactor->context());
  tcp::endpoint endpoint;
  std::memcpy(endpoint.data(), address.get_addr(), address.get_size());
  endpoint.resize(address.get_size());
  error_code error;
  core->acceptor.open(endpoint.protocol(), error);
  if (!error) core->acceptor.set_option(tcp::acceptor::reuse_address(reuseAddr != 0), error);
  if (!error) core->acceptor.bind(endpoint, error);
  if (!error) core->acceptor.listen(backlog > 0 ? backlog : asio::socket_base::max_listen_connections, error);
  if (error) {
    errno = error.category() == boost::system::system_category() ? error.value() : EINVAL;
    return -1;
  }
  core->owner = this;
  core->passAddresses = passAddresses;
  core->reissue = reissueAccept != 0;
  {
    std::lock_guard<std::mutex> guard(core->acceptorMutex);
    for (int i = 0; i < (numberOfInitialAccepts > 1 ? numberOfInitialAccepts : 1); ++i) core->StartAccept();
  }
  m_pCore = std::move(core);
  return 0;
}

int amAsynchAcceptorBase::cancel() {
  if (!m_pCore) return -1;
  std::lock_guard<std::mutex> guard(m_pCore->acceptorMutex);
  m_pCore->reissue = false;
  error_code ignored;
  m_pCore->acceptor.cancel(ignored);
  return 0;
}

int amAsynchAcceptorBase::close() {
  if (!m_pCore) return 0;
  {
    std::lock_guard<std::mutex> guard(m_pCore->ownerMutex);
    m_pCore->owner = nullptr;
  }
  {
    std::lock_guard<std::mutex> guard(m_pCore->acceptorMutex);
    m_pCore->closed = true;
    m_pCore->reissue = false;
    error_code ignored;
    m_pCore->acceptor.close(ignored);
  }
  m_pCore.reset();
  return 0;
}

bool amAsynchAcceptorBase::get_local_addr(amInetAddr& address) const {
  if (!m_pCore) return false;
  error_code error;
  tcp::endpoint endpoint;
  {
    std::lock_guard<std::mutex> guard(m_pCore->acceptorMutex);
    endpoint = m_pCore->acceptor.local_endpoint(error);
  }
  if (error) return false;
  return address.set(endpoint.data(), static_cast<socklen_t>(endpoint.size())) == 0;
}
