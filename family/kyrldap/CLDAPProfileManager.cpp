// Directory connection profiles in the configuration store; see CLDAPProfileManager.h.
#include "family/kyrldap/CLDAPProfileManager.h"

#include <string>

#include "family/propstore/DataManager.h"
#include "family/propstore/IDataStore.h"
#include "family/propstore/IDataStoreData.h"
#include "platform/afx/AfxList.h"

namespace {

// "Sales" becomes "LDAPProfile:Sales"; RulesNodeName likewise gives "LDAP:Sales".
std::wstring NodeName(const CString& name) { return std::wstring(CLDAPProfileManager::kNodePrefix) + name.GetString(); }
std::wstring RulesNodeName(const CString& name) {
  return std::wstring(CLDAPProfileManager::kRulesNodePrefix) + name.GetString();
}

// compare with a count past the end of a shorter name just compares unequal, so names shorter than
// the prefix are rejected without an out-of-range access.
bool HasPrefix(const CString& name, const std::wstring& prefix) {
  return name.GetStdString().compare(0, prefix.size(), prefix) == 0;
}

// The tables pair each stored key with a getter and setter (the captureless lambdas convert to
// these function pointers). ReadNode and UpdateConnectionData walk the same tables, so reading and
// writing always use the same keys.
struct TextSetting {
  const wchar_t* key;
  CString (*get)(const CLDAPProfile&);
  void (*set)(CLDAPProfile&, const CString&);
};

struct IntSetting {
  const wchar_t* key;
  int32_t (*get)(const CLDAPProfile&);
  void (*set)(CLDAPProfile&, int32_t);
};

const TextSetting kTextSettings[] = {
    {L"ServerName", [](const CLDAPProfile& p) { return p.GetServerName(); },
     [](CLDAPProfile& p, const CString& v) { p.SetServerName(v); }},
    {L"UserName", [](const CLDAPProfile& p) { return p.GetUserNameW(); },
     [](CLDAPProfile& p, const CString& v) { p.SetUserName(v); }},
    {L"Password", [](const CLDAPProfile& p) { return p.GetPassword(); },
     [](CLDAPProfile& p, const CString& v) { p.SetPassword(v); }},
    {L"SearchBase", [](const CLDAPProfile& p) { return p.GetSearchBase(); },
     [](CLDAPProfile& p, const CString& v) { p.SetSearchBase(v); }},
    {L"GroupObjectName", [](const CLDAPProfile& p) { return p.GetGroupObjectName(); },
     [](CLDAPProfile& p, const CString& v) { p.SetGroupObjectName(v); }},
    {L"OrgUnitName", [](const CLDAPProfile& p) { return p.GetOrgUnitName(); },
     [](CLDAPProfile& p, const CString& v) { p.SetOrgUnitName(v); }},
    {L"Domain", [](const CLDAPProfile& p) { return p.GetDomain(); },
     [](CLDAPProfile& p, const CString& v) { p.SetDomain(v); }},
};

const IntSetting kIntSettings[] = {
    {L"PortNo", [](const CLDAPProfile& p) { return p.GetPortNo(); }, [](CLDAPProfile& p, int32_t v) { p.SetPortNo(v); }},
    {L"UseSSL", [](const CLDAPProfile& p) { return p.GetUseSSL(); }, [](CLDAPProfile& p, int32_t v) { p.SetUseSSL(v); }},
    {L"LogOn", [](const CLDAPProfile& p) { return p.GetLogOn(); }, [](CLDAPProfile& p, int32_t v) { p.SetLogOn(v); }},
    {L"TimeOut", [](const CLDAPProfile& p) { return p.GetTimeOut(); },
     [](CLDAPProfile& p, int32_t v) { p.SetTimeOut(v); }},
    {L"ResultLimit", [](const CLDAPProfile& p) { return p.GetResultLimit(); },
     [](CLDAPProfile& p, int32_t v) { p.SetResultLimit(v); }},
    {L"Status", [](const CLDAPProfile& p) { return p.GetStatus(); }, [](CLDAPProfile& p, int32_t v) { p.SetStatus(v); }},
};

// A setting changes only when its key exists and GetString or GetInt reports a value read (result
// above 0); otherwise the profile keeps what it had. pos starts at null for each key, so the first
// stored value is taken.
void ReadNode(const IDataStore& node, CLDAPProfile& profile) {
  IDataStoreData* data = nullptr;
  for (const TextSetting& setting : kTextSettings) {
    POSITION pos = nullptr;
    CString text;
    if (node.GetData(setting.key, data) && data->GetString(pos, text) > 0) setting.set(profile, text);
  }
  for (const IntSetting& setting : kIntSettings) {
    POSITION pos = nullptr;
    int number = 0;
    if (node.GetData(setting.key, data) && data->GetInt(pos, number) > 0) setting.set(profile, number);
  }
}

}  // namespace

CLDAPProfileManager::CLDAPProfileManager(DataManager* dataManager) : m_pDataManager(dataManager) { LoadProfileList(); }

// Names with either prefix give a profile name. The two prefixes differ at their fifth character,
// so no name matches both. A name whose profile fails to load is left out of the list; this covers
// an emptied node with no usable rules node, and an empty name.
void CLDAPProfileManager::LoadProfileList() {
  m_Profiles.clear();
  if (m_pDataManager == nullptr) return;
  for (int index = 0; index < m_pDataManager->GetConfigMapCount(); ++index) {
    CString name;
    LONG number = 0;
    if (!m_pDataManager->EnumConfigMap(index, name, number)) continue;
    CString profileName;
    if (HasPrefix(name, kNodePrefix)) {
      profileName = CString(name.GetStdString().substr(std::wstring(kNodePrefix).size()));
    } else if (HasPrefix(name, kRulesNodePrefix)) {
      profileName = CString(name.GetStdString().substr(std::wstring(kRulesNodePrefix).size()));
    } else {
      continue;
    }
    bool known = false;
    // "LDAPProfile:X" and "LDAP:X" both yield X. Only the first occurrence is loaded, and
    // FindProfileNode decides which node supplies the settings.
    for (const CLDAPProfile& held : m_Profiles) known = known || held.GetName() == profileName;
    CLDAPProfile profile;
    profile.SetName(profileName);
    if (!known && LoadConnectionConfig(profile)) m_Profiles.push_back(profile);
  }
}

IDataStore* CLDAPProfileManager::FindProfileNode(const CString& name) const {
  IDataStore* node = nullptr;
  if (m_pDataManager == nullptr || name.IsEmpty()) return nullptr;
  // A deleted profile leaves an empty node behind.
  if (m_pDataManager->GetDataStore(NodeName(name).c_str(), node) && node != nullptr && node->GetCount() > 0) {
    return node;
  }
  IDataStoreData* server = nullptr;
  // The rules node serves only when it carries "ServerName". The node pointer from the failed
  // first lookup is simply overwritten.
  if (m_pDataManager->GetDataStore(RulesNodeName(name).c_str(), node) && node != nullptr &&
      node->GetData(L"ServerName", server)) {
    return node;
  }
  return nullptr;
}

// Empty monikers, monikers that cannot be read and repeated monikers are skipped. When there is no
// connections node or it has no monikers, the profile list supplies the names instead.
void CLDAPProfileManager::GetConnectionNames(CStringList& names) const {
  names.RemoveAll();
  IDataStore* connections = nullptr;
  IDataStoreData* monikers = nullptr;
  if (m_pDataManager != nullptr && m_pDataManager->GetDataStore(kConnectionsNode, connections) &&
      connections != nullptr && connections->GetData(kMonikerKey, monikers) && monikers != nullptr &&
      monikers->GetCount() > 0) {
    for (int i = 0; i < monikers->GetCount(); ++i) {
      CString name;
      if (monikers->ItemString(i, name) && !name.IsEmpty() && names.Find(name) == nullptr) names.AddTail(name);
    }
    return;
  }
  for (const CLDAPProfile& profile : m_Profiles) names.AddTail(profile.GetName());
}

BOOL CLDAPProfileManager::LoadConnectionConfig(CLDAPProfile& profile) const {
  const IDataStore* node = FindProfileNode(profile.GetName());
  // On FALSE the profile is returned untouched.
  if (node == nullptr) return FALSE;
  ReadNode(*node, profile);
  return TRUE;
}

// Values always go to the "LDAPProfile:" node, even for a profile read from a rules node, so
// FindProfileNode prefers them afterwards. The first refused value returns FALSE before the list
// is touched.
BOOL CLDAPProfileManager::UpdateConnectionData(const CLDAPProfile& profile) {
  if (m_pDataManager == nullptr || profile.GetName().IsEmpty()) return FALSE;
  const std::wstring node = NodeName(profile.GetName());
  for (const TextSetting& setting : kTextSettings) {
    if (!m_pDataManager->UpdateData(node.c_str(), setting.key, setting.get(profile).GetString())) return FALSE;
  }
  for (const IntSetting& setting : kIntSettings) {
    if (!m_pDataManager->UpdateData(node.c_str(), setting.key, static_cast<int>(setting.get(profile)))) return FALSE;
  }
  // The list holds each name once, so the first entry with the same name is replaced; otherwise
  // the profile is appended.
  for (CLDAPProfile& held : m_Profiles) {
    if (held.GetName() != profile.GetName()) continue;
    held = profile;
    return TRUE;
  }
  m_Profiles.push_back(profile);
  return TRUE;
}

BOOL CLDAPProfileManager::DeleteConnection(const CString& name) {
  IDataStore* node = nullptr;
  if (m_pDataManager == nullptr || !m_pDataManager->GetDataStore(NodeName(name).c_str(), node) || node == nullptr)
    return FALSE;
  // Reset empties the node instead of removing it, and FindProfileNode treats an empty node as
  // absent. A rules node of the same name is not touched, so a later LoadProfileList can list the
  // name again from it.
  node->Reset();
  // Only the first match is erased, and the loop must stop there because erase invalidates the
  // iterator.
  for (auto it = m_Profiles.begin(); it != m_Profiles.end(); ++it) {
    if (it->GetName() != name) continue;
    m_Profiles.erase(it);
    break;
  }
  return TRUE;
}
