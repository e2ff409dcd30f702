// A UDP socket on a free loopback port; see LoopbackUdpSocket.h.
#include "tests/harness/LoopbackUdpSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace harness {

LoopbackUdpSocket::LoopbackUdpSocket() {
  m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Port 0 lets the kernel pick a free port; getsockname then reads back which one.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    // m_port stays 0 when socket, bind or getsockname fails; a socket made but not bound is still
    // closed by the destructor.
    m_port = ntohs(address.sin_port);
  }
}

LoopbackUdpSocket::~LoopbackUdpSocket() {
  if (m_fd >= 0) ::close(m_fd);
}

}  // namespace harness
