// The domain substitution list: groups of domains that stand for each other, with which the directory
// recipient cache also tries an address under the other domains of its domain's group.
#pragma once

#include <mutex>
#include <string>

#include "platform/afx/CObject.h"
#include "platform/afx/AfxList.h"

class IDataStore;

class CDomainSubMgr : public CObject {
 public:
  CDomainSubMgr();
  ~CDomainSubMgr() override;

  // (Re)reads the switch and the groups from the configuration database; a failure keeps the old ones.
  void Load();
  // The same from an opened "SMTPReceiver" store (null: nothing changes).
  void LoadFrom(IDataStore* store);
  int IsEnabled() const { return m_bEnabled; }
  // Fills the substitutes for `address`: the local part under every domain of the group that holds its
  // domain, in the group's order; empty when no group holds it.
  void GetSubstitutes(const std::wstring& address);
  const CStringList& GetSubstituteList() const { return m_Substitutes; }

 private:
  CStringList m_Groups;
  int m_bEnabled;
  CStringList m_Substitutes;
  // Load may run while lookups read the groups.
  mutable std::mutex m_Mutex;
};
