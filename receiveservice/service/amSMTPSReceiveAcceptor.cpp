// The implicit-TLS listener.
#include "receiveservice/service/amSMTPSReceiveAcceptor.h"

// Closes the listening socket before the base class is torn down.
amSMTPSReceiveAcceptor::~amSMTPSReceiveAcceptor() { close(); }

amReceiveAcceptHandler* amSMTPSReceiveAcceptor::make_handler() {
  // The base class makes the handler; a null result is passed back as it is, with no TLS request.
  amReceiveAcceptHandler* handler = amReceiveAcceptor::make_handler();
  if (handler != nullptr) handler->RequestTLS();
  return handler;
}
