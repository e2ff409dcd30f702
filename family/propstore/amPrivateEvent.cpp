// An event of this process only.
#include "family/propstore/amPrivateEvent.h"

#include "platform/win/Handle.h"

amPrivateEvent::amPrivateEvent(BOOL bManualReset, BOOL bInitialState)
    : amEvent(CreateEventW(nullptr, bManualReset, bInitialState, nullptr), AdoptTag{}) {}
