// The handler an acceptor makes for each accepted socket: one connection of class T (a subclass of
// amAsyncSocketConnection) held by value, driven by amSocketAcceptHandlerBase.
#pragma once

#include "Common/amACEFramework/amSocketAcceptHandlerBase.h"

template <class T>
class amSocketAcceptHandler : public amSocketAcceptHandlerBase {
 public:
  amSocketAcceptHandler() : amSocketAcceptHandlerBase(m_Connection) {}
  // No completion reaches the connection while it is destroyed.
  ~amSocketAcceptHandler() override { DetachProxy(); }

  T& GetConnection() { return m_Connection; }

 private:
  T m_Connection;
};
