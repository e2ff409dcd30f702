// The plain or TLS read/write stream of one connection.
#include "Common/amACEFramework/amAsync_ReadWrite_Stream.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "Common/amACEFramework/amACE_SSLContext_Manager.h"
#include "Common/amACEFramework/amHandler.h"
#include "Common/amACEFramework/amProactor.h"
#include "family/qelplatform/Tracer.h"

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// A TCP socket told what its descriptor already is, which Boost.Asio would otherwise find out with system
// calls of its own: that it is non-blocking (it sets the flag again before the first operation), and that it
// is the only descriptor of its socket (it then leaves the removal from the event wait to the close).
class AcceptedSocket : public tcp::socket {
 public:
  using tcp::socket::socket;
  void Adopt(bool nonBlocking) {
    namespace ops = asio::detail::socket_ops;
    ops::state_type& state = impl_.get_implementation().state_;
    state &= static_cast<ops::state_type>(~ops::possible_dup);
    if (nonBlocking) state |= ops::internal_non_blocking;
  }
};

}  // namespace

struct amAsync_ReadWrite_Stream::Core {
  explicit Core(asio::io_context& context) : context(context), socket(context) {}

  using Strand = asio::strand<asio::io_context::executor_type>;
  // Made by StartTLS: a plain stream needs none.
  Strand& strand() { return *tlsStrand; }

  asio::io_context& context;

  AcceptedSocket socket;
  int fd = -1;                           // the socket's descriptor until it is closed
  std::atomic<bool> closeRequested{false};
  // A plain write handed to the loop (the socket was full) is still under way: the next one waits its turn
  // there rather than being sent ahead of it.
  std::atomic<bool> loopWriting{false};
  std::optional<Strand> tlsStrand;
  std::shared_ptr<amHandlerProxy> proxy;
  int32_t connectionId = -1;

  // TLS: touched on the strand only (tls is made before the first strand job that uses it).
  std::unique_ptr<asio::ssl::stream<tcp::socket&>> tls;
  bool handshakeDone = false;
  int handshakeError = 0;
  std::vector<std::function<void()>> waiting;  // operations asked for during the handshake

  // The negotiated cipher, written on the strand and read by any thread.
  mutable std::mutex infoMutex;
  bool haveCipher = false;
  amSSLCipherInfo cipher{};
};

namespace {

using Core = amAsync_ReadWrite_Stream::Core;
using CorePtr = std::shared_ptr<Core>;

enum class Direction { kRead, kWrite, kTransmit };

// The errno a completion reports. The peer's orderly end is a successful zero-byte read, as the session
// code expects it.
int ErrnoOf(const error_code& error) {
  if (!error) return 0;
  if (error == asio::error::eof || error == asio::ssl::error::stream_truncated) return 0;
  if (error == asio::error::operation_aborted) return ECANCELED;
  if (error.category() == boost::system::system_category()) return error.value();
  return EPROTO;
}

void Complete(const CorePtr& core, Direction direction, amMessageBlock block, size_t requested, int error,
              size_t transferred) {
  if (direction == Direction::kRead) {
    block.wr_ptr(transferred);
  } else {
    block.rd_ptr(transferred);
  }
  const amAsynchResult result(block, requested, transferred, error);
  core->proxy->Deliver([&](amHandler& handler) {
    switch (direction) {
      case Direction::kRead:
        handler.handle_read_stream(result);
        break;
      case Direction::kWrite:
        handler.handle_write_stream(result);
        break;
      case Direction::kTransmit:
        handler.handle_transmit_file(result);
        break;
    }
  });
}

// The completion handler of one stream operation. It runs on the connection's loop, whose one thread also
// started the operation, so no other worker is ever woken for it.
struct Completion {
  Completion(const CorePtr& core, Direction direction, const amMessageBlock& block, size_t requested)
      : core(core), direction(direction), block(block), requested(requested) {}
  void operator()(const error_code& error, size_t transferred) const {
    Complete(core, direction, block, requested, ErrnoOf(error), transferred);
  }
  CorePtr core;
  Direction direction;
  amMessageBlock block;
  size_t requested;
};

// On the strand: runs `start` once the handshake has succeeded, or `fail` with the reason once it failed.
void WhenSecured(const CorePtr& core, std::function<void()> start, std::function<void(int)> fail) {
  if (core->handshakeDone) {
    start();
  } else if (core->handshakeError != 0 || !core->tls) {
    fail(core->handshakeError != 0 ? core->handshakeError : EBADF);
  } else {
    core->waiting.push_back([core, start, fail] { WhenSecured(core, start, fail); });
  }
}

void RecordCipher(const CorePtr& core) {
  SSL* session = core->tls->native_handle();
  const SSL_CIPHER* cipher = SSL_get_current_cipher(session);
  if (cipher == nullptr) return;
  amSSLCipherInfo info{};
  const char* name = SSL_CIPHER_get_name(cipher);
  if (name != nullptr && std::strlen(name) < sizeof info.m_szCipherName) {
    std::memcpy(info.m_szCipherName, name, std::strlen(name) + 1);
  }
  info.m_nProtocolVersion = SSL_version(session);
  info.m_nVerifyResult = static_cast<int32_t>(SSL_get_verify_result(session));
  info.m_nStrengthBits = SSL_CIPHER_get_bits(cipher, nullptr);
  std::lock_guard<std::mutex> guard(core->infoMutex);
  core->cipher = info;
  core->haveCipher = true;
}

void OnHandshake(const CorePtr& core, const error_code& error) {
  if (error) {
    const int reason = ErrnoOf(error);
    core->handshakeError = reason != 0 ? reason : ECONNRESET;
    Tracer::TraceLocation("TLS handshake of connection %d failed: %s", core->connectionId, error.message().c_str());
  } else {
    core->handshakeDone = true;
    RecordCipher(core);
  }
  std::vector<std::function<void()>> waiting;
  waiting.swap(core->waiting);
  for (auto& operation : waiting) operation();
}

void TlsTransfer(const CorePtr& core, Direction direction, const amMessageBlock& block, size_t size) {
  WhenSecured(
      core,
      [core, direction, block, size] {
        auto done = asio::bind_executor(core->strand(), Completion(core, direction, block, size));
        if (direction == Direction::kRead) {
          core->tls->async_read_some(asio::buffer(block.wr_ptr(), size), std::move(done));
        } else {
          core->tls->async_write_some(asio::buffer(block.rd_ptr(), size), std::move(done));
        }
      },
      [core, direction, block, size](int reason) { Complete(core, direction, block, size, reason, 0); });
}

// Sends the rest of a transmitted file over the plain socket; each step starts under the handler's lock,
// as every other use of the socket does.
void TransmitPlainRest(const CorePtr& core, const std::shared_ptr<std::vector<char>>& data, size_t sent) {
  core->socket.async_write_some(
      asio::buffer(data->data() + sent, data->size() - sent),
      [core, data, sent](const error_code& error, size_t transferred) {
        const size_t total = sent + transferred;
        if (!error && total < data->size()) {
          core->proxy->Deliver([&](amHandler&) { TransmitPlainRest(core, data, total); });
          return;
        }
        Complete(core, Direction::kTransmit, amMessageBlock(data->data(), data->size()), data->size(),
                 ErrnoOf(error), total);
      });
}

// A reply usually fits the socket's buffer: sent here, its completion follows the running one on the loop
// without the loop looking for events first (amCompletionScope). False when the socket cannot take any of it
// now (or a write is still under way there): the loop then sends it when it can.
// `last`: the bytes are held for the end of the stream, which follows them in one segment once all were taken.
bool SendAtOnce(const CorePtr& core, const amMessageBlock& block, size_t length, bool last = false) {
  if (core->loopWriting || core->closeRequested) return false;
  const int flags = MSG_NOSIGNAL | MSG_DONTWAIT | (last ? MSG_MORE : 0);
  ssize_t sent = -1;
  do {
    sent = ::send(core->fd, block.rd_ptr(), length, flags);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
  // A part held back waits for the rest, which the loop sends without holding.
  if (last && sent == static_cast<ssize_t>(length)) ::shutdown(core->fd, SHUT_WR);
  const int error = sent < 0 ? errno : 0;
  const size_t transferred = sent < 0 ? 0 : static_cast<size_t>(sent);
  amProactor::instance()->post_completion(*core->proxy, [core, block, length, error, transferred] {
    Complete(core, Direction::kWrite, block, length, error, transferred);
  });
  return true;
}

bool ReadWholeRange(int file, std::vector<char>& data, uint32_t offset) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t got = pread(file, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  data.resize(done);
  return true;
}

}  // namespace

amAsync_ReadWrite_Stream::amAsync_ReadWrite_Stream() : m_pContextLease(nullptr), m_bTLSActive(false) {}

amAsync_ReadWrite_Stream::~amAsync_ReadWrite_Stream() { Close(); }

bool amAsync_ReadWrite_Stream::Open(amHandler& handler, int socket, const amSocketTraits& traits) {
  if (m_pCore || socket < 0) return false;
  int family = traits.family;
  if (family == 0) {
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0) return false;
    family = local.ss_family;
  }
  amProactor* proactor = amProactor::instance();
  // On the handler's loop, with its timers and file completions.
  auto core = std::make_shared<Core>(proactor->context(proactor->loop_of(*handler.proxy())));
  error_code error;
  core->socket.assign(family == AF_INET6 ? tcp::v6() : tcp::v4(), socket, error);
  if (error) return false;
  core->socket.Adopt(traits.nonBlocking);
  // Replies are small and answered at once; never hold them back waiting for an acknowledgement.
  if (!traits.noDelay) core->socket.set_option(tcp::no_delay(true), error);
  core->fd = socket;
  core->proxy = handler.proxy();
  m_pCore = std::move(core);
  return true;
}

bool amAsync_ReadWrite_Stream::StartTLS(int32_t connectionId, bool serverMode) {
  if (!m_pCore || m_bTLSActive) return false;
  amACE_SSLContext_Manager& manager = amACE_SSLContext_Manager::Instance();
  if (m_pContextLease == nullptr) m_pContextLease = manager.AcquireContext();
  amSSLContext* context = nullptr;
  if (m_pContextLease != nullptr) {
    context = m_pContextLease->m_pContext;
  } else {
    Tracer::Assert("0", __FILE__, __LINE__);
    context = amSSLContext::instance();
  }
  CorePtr core = m_pCore;
  core->connectionId = connectionId;
  core->tlsStrand.emplace(asio::make_strand(core->context));
  core->tls = std::make_unique<asio::ssl::stream<tcp::socket&>>(core->socket, context->asio_context());
  m_bTLSActive = true;
  const auto side = serverMode ? asio::ssl::stream_base::server : asio::ssl::stream_base::client;
  asio::post(core->strand(), [core, side] {
    core->tls->async_handshake(side, asio::bind_executor(core->strand(), [core](const error_code& error) {
                                 OnHandshake(core, error);
                               }));
  });
  return true;
}

bool amAsync_ReadWrite_Stream::Read(char* buffer, uint32_t size) {
  if (!m_pCore) return false;
  const amMessageBlock block(buffer, size);
  CorePtr core = m_pCore;
  if (m_bTLSActive) {
    asio::post(core->strand(), [core, block, size] { TlsTransfer(core, Direction::kRead, block, size); });
  } else {
    core->socket.async_read_some(asio::buffer(buffer, size), Completion(core, Direction::kRead, block, size));
  }
  return true;
}

bool amAsync_ReadWrite_Stream::Write(const char* buffer, uint32_t length) { return Send(buffer, length, false); }

bool amAsync_ReadWrite_Stream::WriteLast(const char* buffer, uint32_t length) { return Send(buffer, length, true); }

bool amAsync_ReadWrite_Stream::Send(const char* buffer, uint32_t length, bool last) {
  if (!m_pCore) return false;
  // The block only carries the position; the bytes are never written to.
  amMessageBlock block(const_cast<char*>(buffer), length);
  block.wr_ptr(length);
  CorePtr core = m_pCore;
  if (m_bTLSActive) {
    asio::post(core->strand(), [core, block, length] { TlsTransfer(core, Direction::kWrite, block, length); });
  } else if (!SendAtOnce(core, block, length, last)) {
    core->loopWriting = true;
    core->socket.async_write_some(asio::buffer(buffer, length),
                                  [done = Completion(core, Direction::kWrite, block, length)](
                                      const error_code& error, size_t transferred) {
                                    done.core->loopWriting = false;
                                    done(error, transferred);
                                  });
  }
  return true;
}

bool amAsync_ReadWrite_Stream::TransmitFile(int file, uint32_t bytes, uint32_t offset) {
  if (!m_pCore || file < 0) return false;
  auto data = std::make_shared<std::vector<char>>(bytes);
  if (!ReadWholeRange(file, *data, offset)) return false;
  CorePtr core = m_pCore;
  if (!m_bTLSActive) {
    TransmitPlainRest(core, data, 0);
    return true;
  }
  asio::post(core->strand(), [core, data] {
    const amMessageBlock block(data->data(), data->size());
    WhenSecured(
        core,
        [core, data] {
          asio::async_write(*core->tls, asio::buffer(*data),
                            asio::bind_executor(core->strand(), [core, data](const error_code& error, size_t sent) {
                              Complete(core, Direction::kTransmit, amMessageBlock(data->data(), data->size()),
                                       data->size(), ErrnoOf(error), sent);
                            }));
        },
        [core, block](int reason) { Complete(core, Direction::kTransmit, block, block.size(), reason, 0); });
  });
  return true;
}

void amAsync_ReadWrite_Stream::Abort() {
  if (!m_pCore || m_pCore->closeRequested.exchange(true)) return;
  CorePtr core = m_pCore;
  if (!m_bTLSActive) {
    // The stream holds the socket's only descriptor: closing it ends the traffic (and cancels what waits).
    error_code ignored;
    core->socket.close(ignored);
    return;
  }
  // The TLS engine belongs to the strand: end the traffic now (the descriptor stays ours until the strand
  // closes it), close the socket there.
  ::shutdown(core->fd, SHUT_RDWR);
  asio::post(core->strand(), [core] {
    error_code ignored;
    core->socket.close(ignored);
  });
}

void amAsync_ReadWrite_Stream::Close() {
  if (m_pCore) {
    // The thread id costs a system call: asked only when the trace is written.
    if (Tracer::GetInstance().IsLevelEnabled(Tracer::kLevelLocation)) {
      Tracer::TraceLocation("amAsync_ReadWrite_Stream::Close() called from thread %03X\n",
                            static_cast<unsigned>(syscall(SYS_gettid)));
    }
    Abort();
    m_pCore.reset();
  }
  if (m_pContextLease != nullptr) amACE_SSLContext_Manager::Instance().ReleaseContext(m_pContextLease);
  m_bTLSActive = false;
}

bool amAsync_ReadWrite_Stream::GetCipherInfo(amSSLCipherInfo& info) const {
  if (!m_pCore || !m_bTLSActive) return false;
  std::lock_guard<std::mutex> guard(m_pCore->infoMutex);
  if (!m_pCore->haveCipher) return false;
  info = m_pCore->cipher;
  return true;
}
