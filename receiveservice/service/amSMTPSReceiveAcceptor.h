// The implicit-TLS listener: every handler it makes runs TLS from its first byte.
#pragma once

#include "receiveservice/service/amReceiveAcceptor.h"

class amSMTPSReceiveAcceptor : public amReceiveAcceptor {
 public:
  ~amSMTPSReceiveAcceptor() override;
  amReceiveAcceptHandler* make_handler() override;
};
