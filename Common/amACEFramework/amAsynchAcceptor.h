// The acceptor for handlers of class HANDLER (an amACE_Service_Handler, usually amSocketAcceptHandler<T>).
#pragma once

#include <cerrno>
#include <new>

#include "Common/amACEFramework/amAsynchAcceptorBase.h"

template <class HANDLER>
class amAsynchAcceptor : public amAsynchAcceptorBase {
 public:
  ~amAsynchAcceptor() override { close(); }

  // A new handler; null (errno ENOMEM) when it cannot be allocated, which drops the accepted socket.
  virtual HANDLER* make_handler() {
    HANDLER* handler = new (std::nothrow) HANDLER();
    if (handler == nullptr) errno = ENOMEM;
    return handler;
  }

 protected:
  amACE_Service_Handler* make_service_handler() override { return make_handler(); }
};
