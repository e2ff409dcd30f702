// The listeners of the receive service: the plain SMTP acceptor and the implicit-TLS acceptor, whose
// handlers start the server side of a TLS handshake before the session opens.
#pragma once

#include "Common/amACEFramework/amAsynchAcceptor.h"
#include "Common/amACEFramework/amSocketAcceptHandler.h"
#include "receiveservice/smtp/amReceiveSocketConnection.h"

using amReceiveAcceptHandler = amSocketAcceptHandler<amReceiveSocketConnection>;

class amReceiveAcceptor : public amAsynchAcceptor<amReceiveAcceptHandler> {
 public:
  ~amReceiveAcceptor() override;
  amReceiveAcceptHandler* make_handler() override;
};
