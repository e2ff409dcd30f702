// The verb-to-command map, filled from the verb table.
#include "receiveservice/smtp/amSMTP_CommandFactoryMgr.h"

#include "receiveservice/smtp/amSMTP_VerbTable.h"

amSMTP_CommandFactoryMgr::amSMTP_CommandFactoryMgr() {
  for (const amSMTP_VerbTable::Verb& verb : amSMTP_VerbTable::Verbs()) {
    if (verb.name != nullptr) Register(verb.name, verb.maker());
  }
}
