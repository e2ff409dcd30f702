// What the list and map classes share: the POSITION cursor and element comparison.
#pragma once

#include "platform/win/WinTypes.h"

struct AfxPositionTag;
typedef AfxPositionTag* POSITION;

// A map position before the first element (accepted by GetNextAssoc like the start position).
#define BEFORE_START_POSITION (reinterpret_cast<POSITION>(static_cast<intptr_t>(-1)))

// Equality of a stored element and a search argument; overload it for types without operator==.
template <class TYPE, class ARG_TYPE>
BOOL CompareElements(const TYPE* pElement1, const ARG_TYPE* pElement2) {
  return *pElement1 == *pElement2;
}
