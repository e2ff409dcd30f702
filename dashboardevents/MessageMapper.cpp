// The field base; its destructor is defined here so the class has one home for its vtable.
#include "dashboardevents/MessageMapper.h"

MessageMapper::~MessageMapper() = default;
