// Out-of-line destructors of the abstract client interfaces, so each has one home for its vtable.
#include "family/cms/Connection.h"
#include "family/cms/ConnectionFactory.h"
#include "family/cms/MessageProducer.h"
#include "family/cms/Session.h"

namespace cms {

ConnectionFactory::~ConnectionFactory() = default;
Connection::~Connection() = default;
Session::~Session() = default;
MessageProducer::~MessageProducer() = default;

}  // namespace cms
