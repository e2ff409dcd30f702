// Asynchronous accepts on the proactor, each accepted connection handed to the least loaded loop.
#include "Common/amACEFramework/amAsynchAcceptorBase.h"

#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

#include "Common/amACEFramework/amACE_Service_Handler.h"
#include "Common/amACEFramework/amCompletionScope.h"
#include "Common/amACEFramework/amProactor.h"
#include "family/qelplatform/Tracer.h"

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// An accepted socket on its way to another loop, counted on that loop from the start: the handler made for
// it there takes the count over. Whatever becomes of the hand-over, the socket is closed unless taken and a
// count nobody took is given back.
class SocketInTransit {
 public:
  SocketInTransit(int socket, amProactor* proactor, int32_t loop)
      : m_nSocket(socket), m_pProactor(proactor), m_nLoop(loop) {
    m_pProactor->add_load(m_nLoop, 1);
  }
  ~SocketInTransit() {
    if (m_nSocket >= 0) ::close(m_nSocket);
    if (m_bCounted) m_pProactor->add_load(m_nLoop, -1);
  }
  SocketInTransit(const SocketInTransit&) = delete;
  SocketInTransit& operator=(const SocketInTransit&) = delete;

  // On the loop's thread: `hand` makes the handler, which may take the count over.
  template <class Hand>
  void HandOver(Hand hand) {
    const int socket = m_nSocket;
    m_nSocket = -1;
    m_bCounted = false;
    amProactor::carry_load(m_nLoop);
    hand(socket);
    if (amProactor::adopt_load(m_nLoop)) m_pProactor->add_load(m_nLoop, -1);
    amProactor::carry_load(-1);
  }

 private:
  int m_nSocket;
  amProactor* m_pProactor;
  int32_t m_nLoop;
  bool m_bCounted = true;
};

}  // namespace

struct amAsynchAcceptorBase::Core : std::enable_shared_from_this<amAsynchAcceptorBase::Core> {
  Core(amProactor* proactor, int32_t loop) : proactor(proactor), acceptor(proactor->context(loop)) {}

  void StartAccept();
  void OnReady(const error_code& error);
  // Accepts one waiting connection: its socket, or -1 with errno (EAGAIN when none is waiting).
  int AcceptOne(sockaddr_storage& remote, socklen_t& remoteLength);
  // Gives the socket to the least loaded loop: made into a handler here when that is this thread's own.
  void Dispatch(int socket, const sockaddr_storage& remote, socklen_t remoteLength);
  void HandOver(int socket, const sockaddr_storage& remote, socklen_t remoteLength);
  void RetryLater();

  amProactor* proactor;
  tcp::acceptor acceptor;
  std::mutex acceptorMutex;  // every call on the acceptor object
  bool reissue = true;
  bool closed = false;
  bool passAddresses = true;
  std::mutex ownerMutex;  // held while the owner makes a handler, so close can wait for it
  amAsynchAcceptorBase* owner = nullptr;
  // The listener's own address when it is bound to one (not a wildcard): every accepted socket's local end.
  bool fixedLocal = false;
  amInetAddr boundAddress;
  // What every accepted socket is already: of the listener's family, non-blocking from the accept, and with
  // TCP_NODELAY when the listener has it (the kernel copies it to the sockets accepted from it).
  amSocketTraits accepted;
};

// Needs acceptorMutex. The socket is accepted here rather than by an asynchronous accept: that one
// registers the new socket with the loop, and the stream that takes it over registers it again.
void amAsynchAcceptorBase::Core::StartAccept() {
  acceptor.async_wait(tcp::acceptor::wait_read,
                      [self = shared_from_this()](const error_code& error) { self->OnReady(error); });
}

int amAsynchAcceptorBase::Core::AcceptOne(sockaddr_storage& remote, socklen_t& remoteLength) {
  std::lock_guard<std::mutex> guard(acceptorMutex);
  if (closed) {
    errno = EBADF;
    return -1;
  }
  for (;;) {
    remoteLength = sizeof remote;
    const int socket = ::accept4(acceptor.native_handle(), reinterpret_cast<sockaddr*>(&remote), &remoteLength,
                                 SOCK_CLOEXEC | SOCK_NONBLOCK);
    // A peer that gave up before its connection was taken is no reason to stop.
    if (socket >= 0 || (errno != EINTR && errno != ECONNABORTED)) return socket;
  }
}

// One connection a wake-up: the wait started again right after it reports at once when more are waiting
// (it looks at the listener anew), so a lone connection costs no second accept that finds nothing.
void amAsynchAcceptorBase::Core::OnReady(const error_code& error) {
  if (error == asio::error::operation_aborted) return;
  if (!error) {
    sockaddr_storage remote{};
    socklen_t remoteLength = 0;
    const int socket = AcceptOne(remote, remoteLength);
    if (socket >= 0) {
      Dispatch(socket, remote, remoteLength);
    } else if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
      // Out of descriptors or memory: accepting again at once would only spin.
      Tracer::TraceError("ERROR: accept failed: %s", std::strerror(errno));
      RetryLater();
      return;
    }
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

void amAsynchAcceptorBase::Core::Dispatch(int socket, const sockaddr_storage& remote, socklen_t remoteLength) {
  const int32_t loop = proactor->choose_loop();
  if (loop == amProactor::current_loop()) {
    HandOver(socket, remote, remoteLength);
    return;
  }
  // Counted on its loop from now on, so that the rest of a burst spreads over the others.
  auto transit = std::make_shared<SocketInTransit>(socket, proactor, loop);
  proactor->post(loop, [self = shared_from_this(), transit, remote, remoteLength] {
    transit->HandOver([&](int accepted) { self->HandOver(accepted, remote, remoteLength); });
  });
}

void amAsynchAcceptorBase::Core::HandOver(int socket, const sockaddr_storage& remoteEnd, socklen_t remoteLength) {
  // The new session's first completions (its greeting sent at once, say) follow right after it opens,
  // without the loop looking for events first.
  amCompletionScope scope;
  amInetAddr remote;
  amInetAddr local = boundAddress;
  remote.set(reinterpret_cast<const sockaddr*>(&remoteEnd), remoteLength);
  if (!fixedLocal) {
    sockaddr_storage localEnd{};
    socklen_t localLength = sizeof localEnd;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&localEnd), &localLength) != 0) {
      ::close(socket);  // the peer is gone already
      return;
    }
    local.set(reinterpret_cast<const sockaddr*>(&localEnd), localLength);
  }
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
  handler->socket_traits(accepted);
  amMessageBlock block;
  handler->open(socket, block);
}

amAsynchAcceptorBase::amAsynchAcceptorBase() = default;

amAsynchAcceptorBase::~amAsynchAcceptorBase() { close(); }

int amAsynchAcceptorBase::open(const amInetAddr& address, size_t, bool passAddresses, int backlog, int reuseAddr,
                               amProactor* proactor, bool, int reissueAccept, int) {
  if (m_pCore) {
    errno = EISCONN;
    return -1;
  }
  if (proactor == nullptr) proactor = amProactor::instance();
  auto core = std::make_shared<Core>(proactor, proactor->choose_loop());
  tcp::endpoint endpoint;
  std::memcpy(endpoint.data(), address.get_addr(), address.get_size());
  endpoint.resize(address.get_size());
  error_code error;
  core->acceptor.open(endpoint.protocol(), error);
  if (!error) core->acceptor.set_option(tcp::acceptor::reuse_address(reuseAddr != 0), error);
  if (!error) core->acceptor.bind(endpoint, error);
  if (!error) core->acceptor.listen(backlog > 0 ? backlog : asio::socket_base::max_listen_connections, error);
  // Accepts are made by hand after a readiness wait: one that finds nothing must not block.
  if (!error) core->acceptor.native_non_blocking(true, error);
  if (error) {
    errno = error.category() == boost::system::system_category() ? error.value() : EINVAL;
    return -1;
  }
  core->accepted.family = endpoint.protocol().family();
  core->accepted.nonBlocking = true;
  // Sessions never hold a reply back waiting for an acknowledgement; set here once for all of them.
  error_code noDelay;
  core->acceptor.set_option(tcp::no_delay(true), noDelay);
  core->accepted.noDelay = !noDelay;
  core->owner = this;
  core->passAddresses = passAddresses;
  const tcp::endpoint bound = core->acceptor.local_endpoint(error);
  if (!error && !bound.address().is_unspecified()) {
    core->fixedLocal = core->boundAddress.set(bound.data(), static_cast<socklen_t>(bound.size())) == 0;
  }
  core->reissue = reissueAccept != 0;
  {
    // One readiness wait whatever was asked: more waits on the one listener would only wake more often for
    // the same connections.
    std::lock_guard<std::mutex> guard(core->acceptorMutex);
    core->StartAccept();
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
