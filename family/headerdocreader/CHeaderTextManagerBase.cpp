// The four kinds of field value and their construction by kind.
#include "family/headerdocreader/CHeaderTextManagerBase.h"

#include "family/headerdocreader/CHeaderStringTextManager.h"
#include "family/headerdocreader/CRecipientArrayWrapper.h"
#include "family/headerdocreader/CRecipientTextManager.h"
#include "family/headerdocreader/CStringTextManager.h"

CHeaderTextManagerBase::~CHeaderTextManagerBase() = default;

std::unique_ptr<CHeaderTextManagerBase> CHeaderTextManagerBase::Create(Type type) {
  // Each kind gets its own manager; RecipientList is served by CRecipientArrayWrapper, which is
  // itself a manager.
  switch (type) {
    case Recipient:
      return std::make_unique<CRecipientTextManager>();
    case RecipientList:
      return std::make_unique<CRecipientArrayWrapper>();
    case HeaderString:
      return std::make_unique<CHeaderStringTextManager>();
    case String:
      break;
  }
  // String, and any value outside the enum, falls out of the switch to a plain-text manager, so
  // Create never returns null.
  return std::make_unique<CStringTextManager>();
}
