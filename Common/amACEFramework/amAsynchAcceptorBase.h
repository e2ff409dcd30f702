// A listening socket that accepts connections asynchronously on the proactor and gives each accepted socket
// to a new handler from make_service_handler: first the addresses of both ends, then the socket itself
// (handler->open). The listener waits on one of the proactor's loops; each accepted socket goes to the loop
// with the fewest live connections (its own on a tie), where its handler is made and its session runs. A peer on an IPv6 listener that is really an IPv4 peer is reported with its IPv4 address.
// amAsynchAcceptor<HANDLER> supplies the handler factory.
#pragma once

#include <cstddef>
#include <memory>

#include "Common/amACEFramework/amInetAddr.h"

class amACE_Service_Handler;
class amProactor;

class amAsynchAcceptorBase {
 public:
  struct Core;  // opaque outside the acceptor's own file

  amAsynchAcceptorBase();
  // Closes the listener. A subclass that overrides the handler factory calls close() in its own destructor.
  virtual ~amAsynchAcceptorBase();
  amAsynchAcceptorBase(const amAsynchAcceptorBase&) = delete;
  amAsynchAcceptorBase& operator=(const amAsynchAcceptorBase&) = delete;

  // Binds and listens on `address` and starts accepting (one readiness wait, whatever number of initial
  // accepts is asked for). No bytes are read with an accept and no validation is made here. The listener
  // has TCP_NODELAY, which its accepted sockets inherit. 0, or -1 with errno (EADDRINUSE, ...).
  virtual int open(const amInetAddr& address, size_t bytesToRead = 0, bool passAddresses = true, int backlog = 200,
                   int reuseAddr = 1, amProactor* proactor = nullptr, bool validateNewConnection = false,
                   int reissueAccept = 1, int numberOfInitialAccepts = -1);
  // Stops accepting: outstanding accepts are cancelled and none is posted again; the socket stays bound.
  virtual int cancel();
  // Cancels and closes the listening socket; waits for a hand-over under way. 0.
  int close();
  bool IsOpen() const { return static_cast<bool>(m_pCore); }
  // The bound address (the real port after listening on port 0); false when not open.
  bool get_local_addr(amInetAddr& address) const;

 protected:
  // A new handler for an accepted socket; null drops the socket.
  virtual amACE_Service_Handler* make_service_handler() = 0;

 private:
  std::shared_ptr<Core> m_pCore;
};
