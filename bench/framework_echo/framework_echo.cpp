// Measures echo round trips per second over loopback, with 1 and with 64 connections, through the
// framework (accept handler, stream, a session that re-arms its inactivity timer on every exchange) and
// through a plain Boost.Asio echo server written here, and prints the ratio. The two servers are measured
// in turn, three times each, and the best of each is kept, so that a burst of other work on the machine
// does not decide the ratio. Every measurement runs for a fixed time: the whole run takes about 15 s.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "Common/amACEFramework/amAsyncSocketConnection.h"
#include "Common/amACEFramework/amAsynchAcceptor.h"
#include "Common/amACEFramework/amProactor.h"
#include "Common/amACEFramework/amServiceWorkerThreadPool.h"
#include "Common/amACEFramework/amSocketAcceptHandler.h"

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// Both servers use this number of threads, so they are compared with the same number.
constexpr int kWorkers = 4;
// Every session buffer holds 4096 bytes, so one read can take in a whole message.
constexpr size_t kMessageSize = 64;
constexpr auto kMeasureTime = std::chrono::milliseconds(1000);
constexpr int kRounds = 3;

// The framework's side: echoes whatever arrives, keeping its session alive on every exchange as the
// receive session does.
class EchoSession : public amAsyncSocketConnection {
 public:
  bool ValidateConnection() override { return true; }
  // The first read goes out as soon as the connection opens, and Read's result is what OnConnect
  // returns.
  bool OnConnect() override {
    RestartTimeoutTimer();
    return Read(m_Buffer, sizeof m_Buffer);
  }
  void OnDisconnect() override { Close(); }
  // Whatever count arrived is echoed back; m_nPending and m_nWritten track a write that goes out
  // in pieces.
  void OnReadComplete(uint32_t bytes) override {
    RestartTimeoutTimer();
    m_nPending = bytes;
    m_nWritten = 0;
    Write(m_Buffer, bytes);
  }
  // A short write goes on from where it stopped, for example 40 of 64 bytes written and then the
  // other 24 from offset 40. Only when all bytes are out does the next read start, so reads and
  // writes never overlap on m_Buffer.
  void OnWriteComplete(uint32_t bytes) override {
    m_nWritten += bytes;
    if (m_nWritten < m_nPending) {
      Write(m_Buffer + m_nWritten, m_nPending - m_nWritten);
    } else {
      Read(m_Buffer, sizeof m_Buffer);
    }
  }
  // An echo session does no file I/O, so these callbacks do nothing.
  void OnFileReadComplete(uint32_t) override {}
  void OnFileWriteComplete(uint32_t) override {}

 private:
  char m_Buffer[4096] = {};
  uint32_t m_nPending = 0;
  uint32_t m_nWritten = 0;
};

// The plain Boost.Asio side.
class AsioSession : public std::enable_shared_from_this<AsioSession> {
 public:
  explicit AsioSession(tcp::socket socket) : m_Socket(std::move(socket)) {}
  void Start() {
    // Nagle's delay is turned off so each small reply goes out at once.
    m_Socket.set_option(tcp::no_delay(true));
    ReadSome();
  }

 private:
  // Each handler holds a shared_from_this reference, which keeps the session alive while an
  // operation is pending. After an error no new operation starts, so the last reference goes away.
  void ReadSome() {
    m_Socket.async_read_some(asio::buffer(m_Buffer), [self = shared_from_this()](boost::system::error_code error,
                                                                                   size_t bytes) {
      if (!error) self->WriteAll(bytes);
    });
  }
  // async_write calls back only once every byte is written, so no loop like EchoSession's is
  // needed here.
  void WriteAll(size_t bytes) {
    asio::async_write(m_Socket, asio::buffer(m_Buffer, bytes),
                      [self = shared_from_this()](boost::system::error_code error, size_t) {
                        if (!error) self->ReadSome();
                      });
  }

  tcp::socket m_Socket;
  char m_Buffer[4096] = {};
};

class AsioServer {
 public:
  // Port 0 lets the system pick a free port. Accept is queued before the threads call run, so the
  // context has work and run does not return at once.
  AsioServer() : m_Acceptor(m_Context, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    Accept();
    for (int i = 0; i < kWorkers; ++i) m_Threads.emplace_back([this] { m_Context.run(); });
  }
  // stop makes run return in every thread; the threads are then joined.
  ~AsioServer() {
    m_Context.stop();
    for (std::thread& thread : m_Threads) thread.join();
  }
  uint16_t Port() const { return m_Acceptor.local_endpoint().port(); }

 private:
  // The next accept is queued after every completion, failed or not.
  void Accept() {
    m_Acceptor.async_accept([this](boost::system::error_code error, tcp::socket socket) {
      if (!error) std::make_shared<AsioSession>(std::move(socket))->Start();
      Accept();
    });
  }

  // m_Context is declared before m_Acceptor, so it is built first and the acceptor can be built on
  // it.
  asio::io_context m_Context;
  tcp::acceptor m_Acceptor;
  std::vector<std::thread> m_Threads;
};

int ConnectTo(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // A 10 s receive timeout makes a stalled server fail recv instead of blocking the client thread
  // forever.
  timeval limit{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A short send counts as failure; the answer is gathered until all 64 bytes arrive but is not
// compared with the message.
bool RoundTrip(int fd, const char* message, char* answer) {
  if (send(fd, message, kMessageSize, MSG_NOSIGNAL) != static_cast<ssize_t>(kMessageSize)) return false;
  size_t got = 0;
  while (got < kMessageSize) {
    const ssize_t n = recv(fd, answer + got, kMessageSize - got, 0);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

// Round trips per second with `connections` clients, each on a thread of its own.
double Measure(uint16_t port, int connections) {
  // go holds the clients back until all have connected, stop ends their loops, and trips gathers
  // their counts.
  std::atomic<bool> go{false};
  std::atomic<bool> stop{false};
  std::atomic<long> trips{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < connections; ++i) {
    clients.emplace_back([&] {
      const int fd = ConnectTo(port);
      if (fd < 0) {
        ++failures;
        return;
      }
      char message[kMessageSize];
      char answer[kMessageSize];
      // The message repeats the letters a to z, so byte 27 is 'b'.
      for (size_t b = 0; b < kMessageSize; ++b) message[b] = static_cast<char>('a' + b % 26);
      go.wait(false);
      // A round trip that started before stop was set still finishes and is counted, though its
      // time falls after seconds is taken.
      long mine = 0;
      while (!stop && RoundTrip(fd, message, answer)) ++mine;
      // A loop that ended while stop was still false means a round trip failed.
      if (!stop) ++failures;
      trips += mine;
      close(fd);
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let every client connect
  // The clock starts when go is released, so connecting time is not counted.
  const auto started = std::chrono::steady_clock::now();
  go = true;
  go.notify_all();
  std::this_thread::sleep_for(kMeasureTime);
  stop = true;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  for (std::thread& client : clients) client.join();
  if (failures > 0) std::fprintf(stderr, "%d client(s) failed\n", failures.load());
  return static_cast<double>(trips) / seconds;
}

}  // namespace

int main() {
  amServiceWorkerThreadPool pool(kWorkers, amProactor::instance());
  amAsynchAcceptor<amSocketAcceptHandler<EchoSession>> acceptor;
  // If the pool did not start or the acceptor did not open, the program ends with 1.
  if (!pool.IsActive() || acceptor.open(amInetAddr(0, "127.0.0.1"), 0, true, 512) != 0) {
    std::fprintf(stderr, "the framework server could not start\n");
    return 1;
  }
  // The bound address is read back to learn the port the framework server got.
  amInetAddr bound;
  acceptor.get_local_addr(bound);
  AsioServer plain;

  std::printf("%d worker threads, %zu-byte messages, best of %d measurements of %lld ms each\n", kWorkers,
              kMessageSize, kRounds, static_cast<long long>(kMeasureTime.count()));
  for (int connections : {1, 64}) {
    double framework = 0;
    double asio = 0;
    // The servers take turns in each round, and the best rate of each is kept.
    for (int round = 0; round < kRounds; ++round) {
      framework = std::max(framework, Measure(bound.get_port_number(), connections));
      asio = std::max(asio, Measure(plain.Port(), connections));
    }
    // A ratio above 1 means the framework was faster; it is printed as 0 if plain Asio managed no
    // round trips.
    std::printf("%2d connection(s): framework %10.0f round trips/s, plain Asio %10.0f round trips/s, ratio %.2f\n",
                connections, framework, asio, asio > 0 ? framework / asio : 0.0);
  }
  // The acceptor is closed, the event loop ended, and then the pool's threads are waited for; the
  // Asio server stops when plain is destroyed on return.
  acceptor.close();
  amProactor::instance()->end_event_loop();
  pool.wait();
  return 0;
}
