// Raw DNS questions over UDP; enough to see a test's DNS server come up.
#include "tests/harness/DnsProbe.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace harness {

namespace {

std::string Question(uint16_t id, const std::string& name, int type) {
  std::string packet;
  // The id goes big-endian, flags 0x01 0x00 ask for recursion, and the counts say one question and
  // no other records.
  const unsigned char header[12] = {static_cast<unsigned char>(id >> 8), static_cast<unsigned char>(id & 0xFF),
                                    0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0};
  packet.append(reinterpret_cast<const char*>(header), sizeof(header));
  size_t start = 0;
  // Splits the name at dots into length-prefixed labels, e.g. "mail.test" gives 4 "mail" 4 "test"
  // and the closing 0; empty labels from a trailing or doubled dot are skipped, and "<=" lets the
  // part after the last dot through.
  while (start <= name.size()) {
    size_t dot = name.find('.', start);
    if (dot == std::string::npos) dot = name.size();
    const std::string label = name.substr(start, dot - start);
    if (!label.empty()) {
      packet += static_cast<char>(label.size());
      packet += label;
    }
    start = dot + 1;
  }
  packet += '\0';
  // The type follows big-endian, then class 1 (IN).
  packet += static_cast<char>(type >> 8);
  packet += static_cast<char>(type & 0xFF);
  packet += '\0';
  packet += '\1';
  return packet;
}

}  // namespace

int ProbeDns(const std::string& address, int port, const std::string& name, int type,
             std::chrono::milliseconds timeout) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  int rcode = -1;
  // The id mixes PID and port so the reply can be matched to this question.
  const uint16_t id = static_cast<uint16_t>(::getpid() ^ port);
  const std::string packet = Question(id, name, type);
  if (::inet_pton(AF_INET, address.c_str(), &to.sin_addr) == 1 &&
      ::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)) >= 0) {
    pollfd wait{fd, POLLIN, 0};
    unsigned char reply[512];
    if (::poll(&wait, 1, static_cast<int>(timeout.count())) == 1) {
      // Only one datagram is read: a short reply or one with another id ends the probe with -1
      // rather than waiting on.
      const ssize_t got = ::recv(fd, reply, sizeof(reply), 0);
      // The rcode is the low four bits of the fourth header byte; any rcode counts, so NXDOMAIN or
      // REFUSED also show that the server answers.
      if (got >= 12 && reply[0] == (id >> 8) && reply[1] == (id & 0xFF)) rcode = reply[3] & 0x0F;
    }
  }
  ::close(fd);
  return rcode;
}

bool WaitForDns(const std::string& address, int port, const std::string& name, std::chrono::milliseconds total) {
  const auto deadline = std::chrono::steady_clock::now() + total;
  while (std::chrono::steady_clock::now() < deadline) {
    // Type 1 asks for an A record; one round waits at most 200 ms for the reply plus 50 ms of
    // pause.
    if (ProbeDns(address, port, name, 1, std::chrono::milliseconds(200)) >= 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace harness
