// An IPv4 or IPv6 socket address (address and port), as the accept side hands it to a connection. An IPv6
// address that carries an IPv4 address (::ffff:a.b.c.d, what a dual-stack listener reports for an IPv4 peer)
// is kept as that IPv4 address, so every caller sees one form for one peer.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <string>

class amInetAddr {
 public:
  // The IPv4 any-address, port 0.
  amInetAddr();
  // A numeric host text ("127.0.0.1", "::1", "0.0.0.0", "::"); see set.
  amInetAddr(uint16_t port, const char* host);

  // 0, or -1 (errno EINVAL) for a host text that is not a numeric IPv4 or IPv6 address; the address is then
  // unchanged.
  int set(uint16_t port, const char* host);
  // From a socket address of family AF_INET or AF_INET6; -1 (errno EAFNOSUPPORT or EINVAL) otherwise.
  int set(const sockaddr* address, socklen_t length);

  uint16_t get_port_number() const;
  void set_port_number(uint16_t port);
  // The numeric address text without the port ("127.0.0.1", "::1").
  std::string get_host_addr() const;
  // AF_INET or AF_INET6.
  int get_type() const { return m_Address.ss_family; }
  // The IPv4 address in host byte order; 0 for an IPv6 address.
  uint32_t get_ip_address() const;
  bool is_any() const;
  bool is_loopback() const;

  const sockaddr* get_addr() const { return reinterpret_cast<const sockaddr*>(&m_Address); }
  socklen_t get_size() const;

  friend bool operator==(const amInetAddr& a, const amInetAddr& b);

 private:
  sockaddr_storage m_Address;
};
