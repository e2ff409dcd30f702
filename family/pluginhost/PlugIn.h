// The base of every rule a rules plug-in module offers. The host creates a rule by class name, hands it its
// name, its private data store and its data object, configures it with the rule's settings store
// (Configure, which calls LoadConfigParms) and then calls Execute once per message, one call at a time per
// rule object. A rule changes the message in place; Execute's result tells the host what to do next.
//
// The rule owns copies of what the host hands it; the settings store given to Configure and the data
// object stay the host's and must outlive the rule's use of them.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/afx/CObject.h"
#include "platform/afx/CRuntimeClass.h"
#include "platform/afx/CString.h"

class IDataStore;

// What the host does with a message after a rule ran; 0: go on with the next rule.
typedef int32_t Movement;
constexpr Movement MOVEMENT_CONTINUE = 0;

class PlugIn : public CObject {
  DECLARE_DYNAMIC(PlugIn)

 public:
  ~PlugIn() override;
  PlugIn(const PlugIn&) = delete;
  PlugIn& operator=(const PlugIn&) = delete;

  // Runs the rule on one message (a CObject the host's message model makes).
  virtual Movement Execute(CObject* message) = 0;
  // Forgets per-run state.
  virtual void Clear() = 0;
  // Reads the rule's settings; nonzero on success.
  virtual int LoadConfigParms(IDataStore* store) = 0;
  // Reloads whatever content database the rule keeps; nonzero on success. A rule without one has nothing to do.
  virtual int ReloadContentDatabase();
  // The settings store the rule was last configured from; null before.
  virtual IDataStore* GetRuleHead();
  // Nonzero once Configure succeeded.
  virtual int IsConfigured();

  // Host side.
  // LoadConfigParms(store), remembering the store and whether it succeeded; the result of LoadConfigParms.
  int Configure(IDataStore* store);
  void SetRuleName(const CString& name) { m_strRuleName = name; }
  const CString& GetRuleName() const { return m_strRuleName; }
  // Keeps a copy of the rule's private store (its system values, e.g. "LocalAdmin", "WorkDirectory").
  void SetExtPrivateDS(const IDataStore& store);
  // A new copy of the rule's private store for index 0, which the caller deletes; null for another index
  // or when the host gave none.
  IDataStore* GetExtPrivateDS(int index) const;
  // The host's per-run data object that Clear resets; borrowed, may be null.
  void SetDataObject(IDataStore* data) { m_pDataObject = data; }
  IDataStore* GetDataObject() const { return m_pDataObject; }

 protected:
  PlugIn();

 private:
  CString m_strRuleName;
  std::unique_ptr<IDataStore> m_pPrivateStore;
  IDataStore* m_pDataObject = nullptr;
  IDataStore* m_pRuleHead = nullptr;
  int m_bConfigured = 0;
};
