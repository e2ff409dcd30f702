// What the accounts tests share: a configuration in the embedded store with three queues, four
// administrators (enciphered as the queue data writes them) and two directory connections whose account
// entries name some of them; the console's rules parameters loaded from it; and, after the pages applied,
// the store reloaded and given as text with the passwords deciphered (the cipher and key change on each
// write), so a golden file can hold it.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "family/kyr/CKyrQueuesData.h"
#include "family/propstore/DataManager.h"
#include "monitor/CRulesServiceParams.h"
#include "monitor/DataStoreReaders.h"
#include "monitor/tests/MonitorTestRoot.h"
#include "platform/win/Utf8.h"

namespace accountstest {

constexpr const wchar_t* kStore = L"DSN=ORDAConfig;";
constexpr const wchar_t* kSource = L"[ConfigData]";

// A string list of the items (a CStringList cannot be returned by value).
struct List {
  List(std::initializer_list<const wchar_t*> items) {
    for (const wchar_t* item : items) list.AddTail(item);
  }
  operator const CStringList&() const { return list; }
  CStringList list;
};

inline void Load(DataManager& manager) {
  EXPECT_NE(0, manager.LoadConfigData(kStore, kSource, L"[ConfigDataMap]", 270)) << manager.GetLastErrorText().GetString();
}

// The seeded configuration; `seed` adds further values before it is saved.
inline void SeedStore(const std::function<void(DataManager&)>& seed = {}) {
  CKyrQueuesData data;
  data.Initialise(List({L"Isolate;/q/isolate/", L"Spam;/q/spam/", L"Virus;/q/virus/"}),
                  List({(std::wstring(L"Isolate;") + CKyrQueuesData::kAllUsers).c_str()}), CStringList(),
                  CStringList(), CStringList(), CStringList(), CStringList());
  data.AddAdmin(L"ann", L"secret1", L"ann@example.test", 0xFFFF0000, TRUE, List({L"Spam", L"Virus"}), FALSE);
  data.AddAdmin(L"bob", L"bobpass", L"bob@example.test", 0x00020000, TRUE, CStringList(), TRUE);
  data.AddAdmin(L"jimbob", L"jimpass", L"jim@example.test", 0x04000000, TRUE, List({L"Spam"}), TRUE);
  data.AddAdmin(L"alice", L"alipass", L"alice@example.test", 0x00040000 | 0x01000000, FALSE, CStringList(), FALSE);
  CStringList lists[7];
  data.GetQueueDataLists(lists[0], lists[1], lists[2], lists[3], lists[4], lists[5], lists[6]);
  DataManager initial(false);
  const wchar_t* keys[7] = {L"IsolateQueues", L"QueueAdmins", L"AdminProfile", L"QueueManagement", L"QueueProfile",
                            L"QueueAdminAlerts", L"AuditQueues"};
  for (int i = 0; i < 7; ++i) initial.UpdateData(CRulesServiceParams::kNode, keys[i], lists[i]);
  initial.UpdateData(L"LDAPConnections", L"Moniker", List({L"corp", L"branch"}));
  initial.UpdateData(L"LDAP:corp", L"LDAPAccounts", List({L"jimbob;alice;"}));
  initial.UpdateData(L"LDAP:branch", L"LDAPAccounts", List({L"bob;"}));
  if (seed) seed(initial);
  EXPECT_NE(0, initial.SaveConfigData(kStore, kSource)) << initial.GetLastErrorText().GetString();
}

// The console's rules parameters over the stored configuration.
class StoredAccounts {
 public:
  explicit StoredAccounts(const std::function<void(DataManager&)>& seed = {}) {
    SeedStore(seed);
    Load(m_manager);
    m_rules.ReadConfigData(&m_manager);
  }
  CRulesServiceParams& Rules() { return m_rules; }

  // The console's part after OK (when the parameters changed), then the store loaded again as text.
  std::string SaveAndReload() {
    if (m_rules.GetConfigChanged()) {
      EXPECT_NE(0, m_rules.WriteConfigData(&m_manager));
      EXPECT_NE(0, m_manager.SaveConfigData(kStore, kSource)) << m_manager.GetLastErrorText().GetString();
    }
    DataManager reloaded(false);
    Load(reloaded);
    return Dump(reloaded);
  }

  // Queues and their administrators as stored; administrators with their deciphered passwords; the account
  // entries of each directory connection.
  static std::string Dump(DataManager& manager) {
    CRulesServiceParams rules(3);
    rules.ReadConfigData(&manager);
    CKyrQueuesData data;
    data.Initialise(rules.IsolateQueues(), rules.QueueAdmins(), rules.AdminProfile(), rules.QueueManagement(),
                    rules.QueueProfile(), rules.QueueAdminAlerts(), rules.AuditQueues());
    std::ostringstream out;
    auto text = [](const CString& s) { return amwin::ToUtf8(s.GetStdString()); };
    for (const wchar_t* key : {L"IsolateQueues", L"QueueAdmins"}) {
      out << amwin::ToUtf8(key) << ":\n";
      CStringList& list = std::wstring(key) == L"IsolateQueues" ? rules.IsolateQueues() : rules.QueueAdmins();
      for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) out << "  " << text(list.GetNext(pos)) << "\n";
    }
    out << "Administrators:\n";
    CStringList names;
    data.GetAdminNames(names);
    for (POSITION pos = names.GetHeadPosition(); pos != nullptr;) {
      const CString& name = names.GetNext(pos);
      CString password, email;
      DWORD permissions = 0;
      BOOL enabled = FALSE, messageAdmin = FALSE;
      data.GetAdminData(name, password, email, permissions, enabled, messageAdmin);
      char mask[16];
      std::snprintf(mask, sizeof mask, "%08X", permissions);
      out << "  " << text(name) << " password=" << text(password) << " email=" << text(email) << " mask=" << mask
          << " enabled=" << enabled << " messageAdmin=" << messageAdmin << "\n";
    }
    out << "Directory accounts:\n";
    for (const auto& [connection, entries] : rules.DirectoryAccounts()) {
      out << "  " << text(connection) << ":";
      for (POSITION pos = entries->GetHeadPosition(); pos != nullptr;) out << " [" << text(entries->GetNext(pos)) << "]";
      out << "\n";
    }
    return out.str();
  }

 private:
  DataManager m_manager{false};
  CRulesServiceParams m_rules{3};
};

inline std::string Golden(const std::string& name) {
  const char* source = std::getenv("AM_SOURCE_DIR");
  std::ifstream in(std::string(source != nullptr ? source : ".") + "/monitor/accounts/tests/golden/" + name);
  EXPECT_TRUE(in.good()) << "golden " << name;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace accountstest
