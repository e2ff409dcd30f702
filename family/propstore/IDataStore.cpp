// The data store interface's run-time class.
#include "family/propstore/IDataStore.h"

IMPLEMENT_DYNAMIC(IDataStore, CObject)

IDataStore::~IDataStore() = default;
