// The verb-to-command map of the receive service: every verb of the verb table, lower-case.
#pragma once

#include "family/bytebuf/BufferEx.h"
#include "receiveservice/smtp/AbstractFactory.h"
#include "receiveservice/smtp/amSMTP_Command.h"

class amSMTP_CommandFactoryMgr : public FactoryManager<AbstractFactory<amSMTP_Command>, CBufferEx<char>> {
 public:
  amSMTP_CommandFactoryMgr();
};
