// What the framework tests share: a running proactor, a line-command test session (EchoConnection), a
// blocking loopback client with time-outs, and bounded waiting.
#pragma once

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "Common/amACEFramework/amAsyncSocketConnection.h"
#include "Common/amACEFramework/amAsynchAcceptor.h"
#include "Common/amACEFramework/amProactor.h"
#include "Common/amACEFramework/amServiceWorkerThreadPool.h"
#include "Common/amACEFramework/amSocketAcceptHandler.h"
#include "Common/amACEFramework/amSocketGarbageCollector.h"
#include "platform/win/Utf8.h"
#include "tests/harness/Wait.h"

namespace fwtest {

using harness::WaitUntil;

inline size_t CountOpenFds() {
  size_t count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count;
}

// The proactor run by a pool of workers for the life of a test; closed again afterwards.
class RunningProactor {
 public:
  explicit RunningProactor(int32_t threads = 4) : m_Pool(threads, amProactor::instance()) {}
  ~RunningProactor() {
    amProactor::instance()->end_event_loop();
    m_Pool.wait();
    amProactor::instance()->reset_event_loop();
    amProactor::close_singleton();
  }
  bool IsActive() const { return m_Pool.IsActive(); }

 private:
  amServiceWorkerThreadPool m_Pool;
};

// A session that answers lines:
//   ECHO <text>        -> <text>
//   PEER               -> <remote address> <local port>
//   ID                 -> <connection id>
//   DELAY <ms>         -> FIRED (after the response-delay timer; nothing is read meanwhile)
//   CANCELDELAY        -> PENDING <operations outstanding on the handler>
//   FILE <path> <n>    -> WROTE <file size> <lines read back> (n posted writes, then a posted read)
//   KEEPFILE <path>    -> KEPT (the message file stays open)
//   SEND <path>        -> the file's bytes, sent by a transmit-file operation, then SENT
//   CIPHER             -> CIPHER <name> <protocol> <verify> <bits>, or NONE
//   WHERE              -> the proactor loop the session runs on
//   NODELAY            -> the socket's TCP_NODELAY (1 when replies are never held back)
//   STARTTLS           -> GO, then the server side of a TLS handshake
//   QUIT [n]           -> n bytes of '.' then BYE, written as the session's last write; then the
//                         connection is closed
class EchoConnection : public amAsyncSocketConnection {
 public:
  static inline std::atomic<int32_t> s_nTimeoutSeconds{300};
  static inline std::atomic<bool> s_bRefuse{false};
  static inline std::atomic<int> s_nInactivityTimeouts{0};
  static inline std::atomic<int> s_nDisconnects{0};
  static inline std::atomic<int> s_nLive{0};
  // Completions that ran on another thread than the session's first one.
  static inline std::atomic<int> s_nStrayCompletions{0};
  // Sessions deleted on another thread than the one they ran on.
  static inline std::atomic<int> s_nDeletedElsewhere{0};

  EchoConnection() { ++s_nLive; }
  ~EchoConnection() override {
    if (m_nThread != 0 && gettid() != m_nThread) ++s_nDeletedElsewhere;
    --s_nLive;
  }

  bool ValidateConnection() override { return !s_bRefuse; }
  bool OnConnect() override {
    NoteThread();
    RestartTimeoutTimer();
    return StartRead();
  }
  void OnDisconnect() override {
    ++s_nDisconnects;
    Close();
  }
  void OnReadComplete(uint32_t bytes) override {
    NoteThread();
    RestartTimeoutTimer();
    m_Input.append(m_Buffer, bytes);
    Process();
  }
  void OnWriteComplete(uint32_t bytes) override {
    NoteThread();
    if (m_hTransmitted >= 0) {
      ::close(m_hTransmitted);
      m_hTransmitted = -1;
      Reply("SENT " + std::to_string(bytes));
      return;
    }
    m_nWritten += bytes;
    if (m_nWritten < m_Output.size()) {
      Write(m_Output.data() + m_nWritten, static_cast<uint32_t>(m_Output.size() - m_nWritten));
      return;
    }
    m_Output.clear();
    m_nWritten = 0;
    if (m_bCloseAfterWrite) {
      Close();
    } else if (m_bStartTlsAfterWrite) {
      m_bStartTlsAfterWrite = false;
      StartTLS(true);
      Process();
    } else {
      Process();
    }
  }
  void OnFileReadComplete(uint32_t bytes) override {
    NoteThread();
    size_t lines = 0;
    for (uint32_t i = 0; i < bytes; ++i) lines += m_FileData[i] == '\n' ? 1 : 0;
    const int64_t size = GetFileSize();
    CloseFile();
    Reply("WROTE " + std::to_string(size) + " " + std::to_string(lines));
  }
  void OnFileWriteComplete(uint32_t) override {
    NoteThread();
    if (--m_nFileWritesLeft > 0) return;
    const int64_t size = GetFileSize();
    m_FileData.assign(static_cast<size_t>(size > 0 ? size : 1), '\0');
    if (!ReadFile(m_FileData.data(), static_cast<uint32_t>(m_FileData.size()), 0)) Reply("READFAILED");
  }
  void OnFileReadError() override { Reply("READERROR"); }
  void OnFileWriteError() override { Reply("WRITEERROR"); }
  int32_t GetTimeout() override { return s_nTimeoutSeconds; }
  void OnInactivityTimeout() override { ++s_nInactivityTimeouts; }
  void OnDelayTimer() override {
    NoteThread();
    Reply("FIRED");
  }

 private:
  bool StartRead() { return Read(m_Buffer, sizeof m_Buffer); }

  void NoteThread() {
    const pid_t thread = gettid();
    if (m_nThread == 0) m_nThread = thread;
    if (thread != m_nThread) ++s_nStrayCompletions;
  }

  void Reply(const std::string& line) {
    m_Output = line + "\n";
    m_nWritten = 0;
    Write(m_Output.data(), static_cast<uint32_t>(m_Output.size()));
  }

  // Runs the next complete line; reads when there is none.
  void Process() {
    const size_t end = m_Input.find('\n');
    if (end == std::string::npos) {
      StartRead();
      return;
    }
    std::string line = m_Input.substr(0, end);
    m_Input.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Execute(line);
  }

  void Execute(const std::string& line) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    if (verb == "ECHO") {
      Reply(line.size() > 5 ? line.substr(5) : std::string());
    } else if (verb == "PEER") {
      amInetAddr remote;
      amInetAddr local;
      GetRemoteAddress(remote);
      GetLocalAddress(local);
      Reply(remote.get_host_addr() + " " + std::to_string(local.get_port_number()));
    } else if (verb == "ID") {
      Reply(std::to_string(GetConnectionId()));
    } else if (verb == "DELAY") {
      uint32_t milliseconds = 0;
      words >> milliseconds;
      StartDelayTimer(milliseconds);
    } else if (verb == "CANCELDELAY") {
      CancelDelayTimer();
      amSocketAcceptHandlerBase* handler = GetAcceptHandler();
      Reply("PENDING " + std::to_string(handler != nullptr ? handler->GetPendingOperations() : -1));
    } else if (verb == "FILE" || verb == "KEEPFILE") {
      std::string path;
      int count = 0;
      words >> path >> count;
      StartFile(verb == "KEEPFILE", path, count);
    } else if (verb == "SEND") {
      std::string path;
      words >> path;
      m_hTransmitted = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      struct stat status {};
      if (m_hTransmitted < 0 || fstat(m_hTransmitted, &status) != 0 || !OpenTransmitFile() ||
          !TransmitFile(m_hTransmitted, static_cast<uint32_t>(status.st_size), 0)) {
        if (m_hTransmitted >= 0) ::close(m_hTransmitted);
        m_hTransmitted = -1;
        Reply("SENDFAILED");
      }
    } else if (verb == "CIPHER") {
      amSSLCipherInfo info{};
      if (!GetCipherInfo(info)) {
        Reply("NONE");
      } else {
        Reply("CIPHER " + std::string(info.m_szCipherName) + " " + std::to_string(info.m_nProtocolVersion) + " " +
              std::to_string(info.m_nVerifyResult) + " " + std::to_string(info.m_nStrengthBits));
      }
    } else if (verb == "WHERE") {
      Reply(std::to_string(amProactor::current_loop()));
    } else if (verb == "NODELAY") {
      int noDelay = -1;
      socklen_t length = sizeof noDelay;
      getsockopt(GetSocketHandle(), IPPROTO_TCP, TCP_NODELAY, &noDelay, &length);
      Reply(std::to_string(noDelay));
    } else if (verb == "STARTTLS") {
      m_bStartTlsAfterWrite = true;
      Reply("GO");
    } else if (verb == "QUIT") {
      size_t filler = 0;
      words >> filler;
      m_bCloseAfterWrite = true;
      SetLastWrite();
      Reply(std::string(filler, '.') + "BYE");
    } else {
      Reply("UNKNOWN");
    }
  }

  void StartFile(bool keep, const std::string& path, int count) {
    if (!OpenFile(amwin::FromUtf8(path).c_str())) {
      Reply("OPENFAILED");
      return;
    }
    if (keep) {
      Reply("KEPT");
      return;
    }
    // Every line goes out as its own posted write at its own offset.
    m_Lines.clear();
    for (int i = 0; i < count; ++i) m_Lines.push_back("line " + std::to_string(1000 + i) + "\n");
    m_nFileWritesLeft = count;
    for (int i = 0; i < count; ++i) {
      const uint32_t offset = static_cast<uint32_t>(i * m_Lines[0].size());
      if (!WriteFile(m_Lines[static_cast<size_t>(i)].data(), static_cast<uint32_t>(m_Lines[0].size()), offset)) {
        Reply("WRITEFAILED");
        return;
      }
    }
  }

  char m_Buffer[4096] = {};
  std::string m_Input;
  std::string m_Output;
  size_t m_nWritten = 0;
  bool m_bCloseAfterWrite = false;
  bool m_bStartTlsAfterWrite = false;
  std::vector<std::string> m_Lines;
  std::vector<char> m_FileData;
  int m_nFileWritesLeft = 0;
  int m_hTransmitted = -1;
  pid_t m_nThread = 0;
};

using EchoHandler = amSocketAcceptHandler<EchoConnection>;

// The implicit-TLS kind of listener: every handler starts with a server-side handshake.
class TlsEchoAcceptor : public amAsynchAcceptor<EchoHandler> {
 public:
  ~TlsEchoAcceptor() override { close(); }
  EchoHandler* make_handler() override {
    EchoHandler* handler = amAsynchAcceptor<EchoHandler>::make_handler();
    if (handler != nullptr) handler->RequestTLS();
    return handler;
  }
};

// Listens on a loopback address and port 0; Port() tells the port chosen.
template <class Acceptor = amAsynchAcceptor<EchoHandler>>
class Listener {
 public:
  explicit Listener(const char* address = "127.0.0.1") {
    m_bOpen = m_Acceptor.open(amInetAddr(0, address), 0, true, 512) == 0;
    amInetAddr bound;
    if (m_bOpen && m_Acceptor.get_local_addr(bound)) m_nPort = bound.get_port_number();
  }
  bool IsOpen() const { return m_bOpen && m_nPort != 0; }
  uint16_t Port() const { return m_nPort; }
  Acceptor& Get() { return m_Acceptor; }

 private:
  Acceptor m_Acceptor;
  bool m_bOpen = false;
  uint16_t m_nPort = 0;
};

// A blocking loopback client whose every read and write gives up after the time-out.
class Client {
 public:
  Client() = default;
  ~Client() { Close(); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  Client(Client&& other) noexcept : m_nFd(other.m_nFd) { other.m_nFd = -1; }

  bool Connect(uint16_t port, const char* address = "127.0.0.1", int timeoutSeconds = 20) {
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (std::strchr(address, ':') != nullptr) {
      auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
      v6->sin6_family = AF_INET6;
      v6->sin6_port = htons(port);
      if (inet_pton(AF_INET6, address, &v6->sin6_addr) != 1) return false;
      length = sizeof *v6;
    } else {
      auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
      v4->sin_family = AF_INET;
      v4->sin_port = htons(port);
      if (inet_pton(AF_INET, address, &v4->sin_addr) != 1) return false;
      length = sizeof *v4;
    }
    m_nFd = socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_nFd < 0) return false;
    timeval limit{timeoutSeconds, 0};
    setsockopt(m_nFd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(m_nFd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    const int on = 1;
    setsockopt(m_nFd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return connect(m_nFd, reinterpret_cast<sockaddr*>(&storage), length) == 0;
  }

  bool Send(const std::string& text) {
    size_t sent = 0;
    while (sent < text.size()) {
      const ssize_t put = ::send(m_nFd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
      if (put <= 0) return false;
      sent += static_cast<size_t>(put);
    }
    return true;
  }

  // One line without its line feed; empty with ok false on end of stream, error or time-out.
  std::string ReadLine(bool* ok = nullptr) {
    for (;;) {
      const size_t end = m_Pending.find('\n');
      if (end != std::string::npos) {
        std::string line = m_Pending.substr(0, end);
        m_Pending.erase(0, end + 1);
        if (ok != nullptr) *ok = true;
        return line;
      }
      char chunk[4096];
      const ssize_t got = ::recv(m_nFd, chunk, sizeof chunk, 0);
      if (got <= 0) {
        if (ok != nullptr) *ok = false;
        return std::string();
      }
      m_Pending.append(chunk, static_cast<size_t>(got));
    }
  }

  // Exactly `count` bytes; fewer on end of stream, error or time-out.
  std::string ReadBytes(size_t count) {
    while (m_Pending.size() < count) {
      char chunk[16384];
      const ssize_t got = ::recv(m_nFd, chunk, sizeof chunk, 0);
      if (got <= 0) break;
      m_Pending.append(chunk, static_cast<size_t>(got));
    }
    std::string bytes = m_Pending.substr(0, count);
    m_Pending.erase(0, bytes.size());
    return bytes;
  }

  std::string Ask(const std::string& line) {
    if (!Send(line + "\n")) return "<send failed>";
    bool ok = false;
    std::string answer = ReadLine(&ok);
    return ok ? answer : "<no answer>";
  }

  // Whether the server ended the stream (0 from recv) before the time-out.
  bool SeesEndOfStream() {
    char byte = 0;
    return m_Pending.empty() && ::recv(m_nFd, &byte, 1, 0) == 0;
  }

  int Fd() const { return m_nFd; }
  void Close() {
    if (m_nFd >= 0) ::close(m_nFd);
    m_nFd = -1;
  }

 private:
  int m_nFd = -1;
  std::string m_Pending;
};

// Every released handler deleted, every connection gone.
inline bool AllHandlersCollected(long baselineHandlers = 0) {
  return WaitUntil([&] {
    return amSocketAcceptHandlerBase::GetHandlerCount() == baselineHandlers &&
           amSocketGarbageCollector::Instance().GetCount() == 0;
  });
}

}  // namespace fwtest
