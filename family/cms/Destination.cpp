// Destinations: a name and the broker address it maps to.
#include "family/cms/Destination.h"

namespace cms {

Destination::Destination(DestinationType type, const std::string& name, const std::string& address)
    : m_type(type), m_name(name), m_address(address) {}

Destination::~Destination() = default;

}  // namespace cms
