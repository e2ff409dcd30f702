// The handler an acceptor gives each accepted socket (and the base of the scheduled timer): a completion
// handler that is also opened on a socket and told the addresses of both ends.
#pragma once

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
  const void* act() const { return m_pAct; }
  void act(const void* value) { m_pAct = value; }

 private:
  const void* m_pAct = nullptr;
};
