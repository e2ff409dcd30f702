// The verbs the receive service knows and the command class of each.
#include "receiveservice/smtp/amSMTP_CommandFactoryMgr.h"

#include "receiveservice/smtp/amSMTP_Command_AUTH.h"
#include "receiveservice/smtp/amSMTP_Command_BDAT.h"
#include "receiveservice/smtp/amSMTP_Command_DATA.h"
#include "receiveservice/smtp/amSMTP_Command_EHLO.h"
#include "receiveservice/smtp/amSMTP_Command_HELO.h"
#include "receiveservice/smtp/amSMTP_Command_HELP.h"
#include "receiveservice/smtp/amSMTP_Command_MAIL.h"
#include "receiveservice/smtp/amSMTP_Command_NOOP.h"
#include "receiveservice/smtp/amSMTP_Command_QUIT.h"
#include "receiveservice/smtp/amSMTP_Command_RCPT.h"
#include "receiveservice/smtp/amSMTP_Command_RSET.h"
#include "receiveservice/smtp/amSMTP_Command_STARTTLS.h"
#include "receiveservice/smtp/amSMTP_Command_VRFY.h"

namespace {

template <class T>
std::unique_ptr<AbstractFactory<amSMTP_Command>> Maker() {
  return std::make_unique<factory<T, amSMTP_Command>>();
}

}  // namespace

amSMTP_CommandFactoryMgr::amSMTP_CommandFactoryMgr() {
  Register("helo", Maker<amSMTP_Command_HELO>());
  Register("ehlo", Maker<amSMTP_Command_EHLO>());
  Register("mail", Maker<amSMTP_Command_MAIL>());
  Register("data", Maker<amSMTP_Command_DATA>());
  Register("rcpt", Maker<amSMTP_Command_RCPT>());
  Register("rset", Maker<amSMTP_Command_RSET>());
  Register("vrfy", Maker<amSMTP_Command_VRFY>());
  Register("help", Maker<amSMTP_Command_HELP>());
  Register("noop", Maker<amSMTP_Command_NOOP>());
  Register("quit", Maker<amSMTP_Command_QUIT>());
  Register("auth", Maker<amSMTP_Command_AUTH>());
  Register("bdat", Maker<amSMTP_Command_BDAT>());
  Register("starttls", Maker<amSMTP_Command_STARTTLS>());
}
