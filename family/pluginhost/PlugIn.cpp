// The rule base: what the host hands a rule and the operations a rule need not override.
#include "family/pluginhost/PlugIn.h"

#include "family/propstore/DataStore.h"

IMPLEMENT_DYNAMIC(PlugIn, CObject)

PlugIn::PlugIn() = default;

PlugIn::~PlugIn() = default;

// Success by default.
int PlugIn::ReloadContentDatabase() { return 1; }

IDataStore* PlugIn::GetRuleHead() { return m_pRuleHead; }

int PlugIn::IsConfigured() { return m_bConfigured; }

// The store is remembered even when loading fails. GetRuleHead then returns it while IsConfigured
// is 0.
int PlugIn::Configure(IDataStore* store) {
  const int result = LoadConfigParms(store);
  m_pRuleHead = store;
  m_bConfigured = result != 0 ? 1 : 0;
  return result;
}

// A failed copy drops any earlier copy instead of keeping it.
void PlugIn::SetExtPrivateDS(const IDataStore& store) {
  auto copy = std::make_unique<DataStore>();
  if (copy->Copy(store)) {
    m_pPrivateStore = std::move(copy);
  } else {
    m_pPrivateStore.reset();
  }
}

// Each call builds a fresh copy, so a caller's changes never reach the kept store.
IDataStore* PlugIn::GetExtPrivateDS(int index) const {
  if (index != 0 || m_pPrivateStore == nullptr) return nullptr;
  auto copy = std::make_unique<DataStore>();
  if (!copy->Copy(*m_pPrivateStore)) return nullptr;
  return copy.release();
}
