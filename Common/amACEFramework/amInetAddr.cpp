// Socket addresses.
#include "Common/amACEFramework/amInetAddr.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstring>

namespace {

// Both arguments are already in network byte order and are stored unchanged.
sockaddr_in V4(uint32_t networkOrderAddress, uint16_t networkOrderPort) {
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  v4.sin_addr.s_addr = networkOrderAddress;
  v4.sin_port = networkOrderPort;
  return v4;
}

}  // namespace

amInetAddr::amInetAddr() : m_Address{} {
  // The default is the IPv4 wildcard address with port 0.
  sockaddr_in v4 = V4(htonl(INADDR_ANY), 0);
  std::memcpy(&m_Address, &v4, sizeof v4);
}

// The result of set is not checked: a host that is not a numeric address leaves the IPv4 wildcard
// with port 0.
amInetAddr::amInetAddr(uint16_t port, const char* host) : amInetAddr() { set(port, host); }

int amInetAddr::set(uint16_t port, const char* host) {
  if (host == nullptr) {
    errno = EINVAL;
    return -1;
  }
  sockaddr_in v4{};
  if (inet_pton(AF_INET, host, &v4.sin_addr) == 1) {
    v4 = V4(v4.sin_addr.s_addr, htons(port));
    return set(reinterpret_cast<const sockaddr*>(&v4), sizeof v4);
  }
  sockaddr_in6 v6{};
  if (inet_pton(AF_INET6, host, &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(port);
    return set(reinterpret_cast<const sockaddr*>(&v6), sizeof v6);
  }
  errno = EINVAL;
  return -1;
}

int amInetAddr::set(const sockaddr* address, socklen_t length) {
  if (address == nullptr) {
    errno = EINVAL;
    return -1;
  }
  // The length must cover the whole structure of its family; a shorter one ends in EINVAL below.
  if (address->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
    // Cleared first so no bytes of an earlier, larger address remain for operator== to compare.
    m_Address = {};
    std::memcpy(&m_Address, address, sizeof(sockaddr_in));
    return 0;
  }
  if (address->sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
    sockaddr_in6 v6{};
    std::memcpy(&v6, address, sizeof v6);
    m_Address = {};
    if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) {
      uint32_t embedded = 0;
      std::memcpy(&embedded, &v6.sin6_addr.s6_addr[12], sizeof embedded);
      sockaddr_in v4 = V4(embedded, v6.sin6_port);
      std::memcpy(&m_Address, &v4, sizeof v4);
    } else {
      std::memcpy(&m_Address, &v6, sizeof v6);
    }
    return 0;
  }
  // Families other than these two give EAFNOSUPPORT; on any failure m_Address is left as it was.
  errno = address->sa_family == AF_INET || address->sa_family == AF_INET6 ? EINVAL : EAFNOSUPPORT;
  return -1;
}

uint16_t amInetAddr::get_port_number() const {
  if (get_type() == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&m_Address)->sin6_port);
  return ntohs(reinterpret_cast<const sockaddr_in*>(&m_Address)->sin_port);
}

void amInetAddr::set_port_number(uint16_t port) {
  if (get_type() == AF_INET6) {
    reinterpret_cast<sockaddr_in6*>(&m_Address)->sin6_port = htons(port);
  } else {
    reinterpret_cast<sockaddr_in*>(&m_Address)->sin_port = htons(port);
  }
}

std::string amInetAddr::get_host_addr() const {
  char text[INET6_ADDRSTRLEN] = {};
  const void* raw = get_type() == AF_INET6
                        ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(&m_Address)->sin6_addr)
                        : static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(&m_Address)->sin_addr);
  // An empty string when the address cannot be turned into text.
  if (inet_ntop(get_type(), raw, text, sizeof text) == nullptr) return std::string();
  return text;
}

uint32_t amInetAddr::get_ip_address() const {
  // An IPv6 address has no 32-bit form and gives 0; an IPv4 one is returned in host byte order.
  if (get_type() != AF_INET) return 0;
  return ntohl(reinterpret_cast<const sockaddr_in*>(&m_Address)->sin_addr.s_addr);
}

bool amInetAddr::is_any() const {
  if (get_type() == AF_INET6) {
    return IN6_IS_ADDR_UNSPECIFIED(&reinterpret_cast<const sockaddr_in6*>(&m_Address)->sin6_addr);
  }
  return get_ip_address() == INADDR_ANY;
}

bool amInetAddr::is_loopback() const {
  if (get_type() == AF_INET6) {
    return IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6*>(&m_Address)->sin6_addr);
  }
  return (get_ip_address() >> 24) == 127;
}

socklen_t amInetAddr::get_size() const {
  return get_type() == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

bool operator==(const amInetAddr& a, const amInetAddr& b) {
  // Raw bytes are compared, port included, so the same host on two ports is unequal; the family
  // check first makes both sizes agree.
  return a.get_type() == b.get_type() && a.get_size() == b.get_size() &&
         std::memcmp(a.get_addr(), b.get_addr(), a.get_size()) == 0;
}
