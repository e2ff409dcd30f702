// The plain SMTP listener.
#include "receiveservice/service/amReceiveAcceptor.h"

// Closing on destruction stops the acceptor before its members go away.
amReceiveAcceptor::~amReceiveAcceptor() { close(); }

amReceiveAcceptHandler* amReceiveAcceptor::make_handler() {
  return amAsynchAcceptor<amReceiveAcceptHandler>::make_handler();
}
