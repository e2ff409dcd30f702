// The handler an acceptor gives each accepted socket (and the base of the scheduled timer): a completion
// handler that is also opened on a socket and told the addresses of both ends and what the acceptor has
// already made of the socket.
#pragma once

#include "Common/amACEFramework/amAsync_ReadWrite_Stream.h"
#include "Common/amACEFramework/amHandler.h"
#include "Common/amACEFramework/amInetAddr.h"
#include "Common/amACEFramework/amMessageBlock.h"

class amACE_Service_Handler : public amHandler {
 public:
  amACE_Service_Handler() = default;
  ~amACE_Service_Handler() override;

  // The accepted socket (the handler owns it from now on) and the bytes read with the accept (none here).
  virtual void open(int socket, amMessageBlock& block);
  virtual void addresses(const amInetAddr& remote, const amInetAddr& local);

  // What the acceptor has made of the socket it opens this handler with; told before open (a handler
  // opened on a socket from elsewhere knows none of it).
  void socket_traits(const amSocketTraits& traits) { m_Traits = traits; }
  const amSocketTraits& socket_traits() const { return m_Traits; }
  const void* act() const { return m_pAct; }
  void act(const void* value) { m_pAct = value; }

 private:
  const void* m_pAct = nullptr;
  amSocketTraits m_Traits;
};
