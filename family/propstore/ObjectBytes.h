// Objects of any creatable class as bytes: the class's own Serialize output in an archive of its own. This
// is how a data store carries nested objects (a DataStore, a DataManager, a log information list) and how it
// copies them.
#pragma once

#include <vector>

#include "platform/afx/CObject.h"
#include "platform/afx/CString.h"

// The object's Serialize output (storing). Throws CArchiveException badClass for a class that cannot be
// created by name, and what the object's Serialize throws.
std::vector<BYTE> ObjectToBytes(const CObject& object);

// A new object of the named class loaded from bytes, which it must use up exactly. nDepth is the nesting
// depth of the store that holds it. Throws CArchiveException: badClass for an unknown or uncreatable class,
// genericException when the bytes do not fit the class or its Serialize fails in any other way.
CObject* ObjectFromBytes(const CStringA& className, const std::vector<BYTE>& bytes, int nDepth);

// A deep copy through the two above; null when the class cannot be created by name or its Serialize fails.
CObject* CloneObject(const CObject& object);
