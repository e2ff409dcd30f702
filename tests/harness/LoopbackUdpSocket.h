// A UDP socket bound to a free port on 127.0.0.1, owned for the life of the object. A test uses it as a DNS
// server that never answers (nobody reads it) or as the socket of a server of its own.
#pragma once

namespace harness {

class LoopbackUdpSocket {
 public:
  LoopbackUdpSocket();
  ~LoopbackUdpSocket();
  LoopbackUdpSocket(const LoopbackUdpSocket&) = delete;
  LoopbackUdpSocket& operator=(const LoopbackUdpSocket&) = delete;

  // 0 when the socket could not be made or bound.
  int Port() const { return m_port; }
  int Fd() const { return m_fd; }

 private:
  int m_fd = -1;
  int m_port = 0;
};

}  // namespace harness
