// What the queue page and editor tests share: real queue folders below the test's scratch folder, the rules
// service's queue and administrator lists seeded into the embedded store with them, and the seven lists as
// text (the scratch folder shown as <base>) to compare with a golden file.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Gui/GuiResources.h"
#include "family/kyr/CKyrQueuesData.h"
#include "family/kyr/tests/FolderFixture.h"
#include "monitor/connections/tests/PageFixture.h"
#include "family/sysconfig/ItemCodec.h"
#include "monitor/queues/CDlgEditQueue.h"
#include "monitor/send/tests/SettingsStore.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CListCtrl.h"
#include "platform/win/Utf8.h"

namespace queuetest {

inline CString C(const std::string& text) { return CString(amwin::FromUtf8(text).c_str()); }

inline CStringList& Entries(CStringList& list, const std::vector<std::vector<std::wstring>>& entries) {
  for (const auto& fields : entries) list.AddTail(sysconfig::JoinFields(fields).c_str());
  return list;
}

inline CListCtrl* ListOf(CWnd* root, int id) {
  return dynamic_cast<CListCtrl*>(CWnd::FromHandlePermanent(uitest::Find(root, id)));
}

// The list's rows, each its columns joined by "|".
inline std::vector<std::wstring> Rows(CWnd* root, int id) {
  std::vector<std::wstring> rows;
  CListCtrl* list = ListOf(root, id);
  for (int row = 0; list != nullptr && row < list->GetItemCount(); ++row) {
    std::wstring text;
    for (int column = 0; column < list->GetColumnCount(); ++column) {
      text += (column ? L"|" : L"") + std::wstring(list->GetItemText(row, column).GetString());
    }
    rows.push_back(text);
  }
  return rows;
}

inline void SelectRows(CWnd* root, int id, const std::vector<int>& rows) {
  CListCtrl* list = ListOf(root, id);
  for (int row = 0; row < list->GetItemCount(); ++row) list->SetItemState(row, 0, LVIS_SELECTED);
  for (int row : rows) list->SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
  uitest::Pump(10);
}

class QueueFixture : public pagetest::FolderPages {
 protected:
  void SetUp() override {
    pagetest::FolderPages::SetUp();
    for (const char* name : {"Isolate", "Spam", "Held", "Audit"}) folders_[name] = MakeFolder(name) + "/";
  }
  std::wstring Folder(const char* name) { return amwin::FromUtf8(folders_[name]); }

  // Four queues: Isolate (all users), Spam (ann and bob; deleted after 2 days 30 minutes, with an alert),
  // Held (no administrators; moved to Isolate at two times, logged), Audit (the audit queue).
  std::function<void(DataManager&)> Seed(bool anyUserEnabled = true) {
    return [=, this](DataManager& m) {
      const wchar_t* node = CRulesServiceParams::kNode;
      CStringList queues, admins, profiles, management, profile, alerts, audit;
      m.UpdateData(node, L"IsolateQueues",
                   Entries(queues, {{L"Isolate", Folder("Isolate")}, {L"Spam", Folder("Spam")},
                                    {L"Held", Folder("Held")}, {L"Audit", Folder("Audit")}}));
      m.UpdateData(node, L"QueueAdmins",
                   Entries(admins, {{L"Isolate", CKyrQueuesData::kAllUsers}, {L"Spam", L"ann", L"bob"},
                                    {L"Audit", CKyrQueuesData::kAllUsers}}));
      m.UpdateData(node, L"AdminProfile",
                   Entries(profiles, {{L"ann", L"", L"", L"ann@example.test", L"65536", anyUserEnabled ? L"1" : L"0",
                                       L"0"},
                                      {L"bob", L"", L"", L"bob@example.test", L"65536", anyUserEnabled ? L"1" : L"0", L"0"}}));
      m.UpdateData(node, L"QueueManagement",
                   Entries(management, {{L"Spam", L"2", L"0"}, {L"Held", L"3", L"1", L"Isolate"}}));
      m.UpdateData(node, L"QueueProfile",
                   Entries(profile, {{L"Spam", L"1", L"2", L"0", L"30", L"1"},
                                     {L"Held", L"2", L"2", L"06:00", L"18:00", L"0"}}));
      m.UpdateData(node, L"QueueAdminAlerts", Entries(alerts, {{L"Spam", L"500", L"1"}}));
      m.UpdateData(node, L"AuditQueues", Entries(audit, {{L"Audit"}}));
    };
  }

  // The seven lists of a reloaded store as text, the scratch folder written <base>.
  std::string ListsText(const std::map<std::wstring, settingstest::NodeText>& nodes) const {
    std::string text;
    const settingstest::NodeText& rules = nodes.at(L"RulesControlThread");
    for (const wchar_t* key : {L"IsolateQueues", L"QueueAdmins", L"AdminProfile", L"QueueManagement", L"QueueProfile",
                               L"QueueAdminAlerts", L"AuditQueues"}) {
      auto found = rules.find(key);
      text += amwin::ToUtf8(key) + "=" + (found == rules.end() ? "" : found->second) + "\n";
    }
    for (size_t at = text.find(base_); at != std::string::npos; at = text.find(base_)) text.replace(at, base_.size(), "<base>");
    return text;
  }

  // Compares with golden/<name>; a difference leaves the new text in the installation root for review.
  void ExpectGolden(const std::string& text, const std::string& name) const {
    std::ifstream file(std::filesystem::path(std::getenv("AM_SOURCE_DIR")) / "monitor/queues/tests/golden" / name);
    std::stringstream golden;
    golden << file.rdbuf();
    if (text != golden.str()) std::ofstream(std::string(std::getenv("AM_ROOT")) + "/" + name) << text;
    EXPECT_EQ(text, golden.str());
  }

  std::map<std::string, std::string> folders_;
};

// The editor's tests: an editor adding a queue, and the action dialog opened from it.
class QueueEditor : public QueueFixture {
 protected:
  static void SetUpTestSuite() {
    QueueFixture::SetUpTestSuite();
    setlocale(LC_ALL, "C");  // a host without a locale: names are judged the same
  }
  // An editor adding a queue beside Isolate, Spam and Held, with two administrators.
  void Prepare(CDlgEditQueue& editor) {
    Entries(editor.m_lstOtherQueues, {{L"Isolate"}, {L"Spam"}, {L"Held"}});
    Entries(editor.m_lstAdminNames, {{L"ann"}, {L"bob"}});
    editor.m_lstQueueAdmins.AddTail(CKyrQueuesData::kAllUsers);
  }
  // In an open editor: the action dialog's script for Configure.
  static void Configure(CWnd* e, std::function<void(CWnd*)> script) {
    uitest::OnNextModal(std::move(script));
    uitest::Click(e, CDlgEditQueue::kConfigure);
  }
};

}  // namespace queuetest
