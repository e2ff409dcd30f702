// The queue management page.
#include "monitor/queues/CQueueConfig.h"

#include "Common/Gui/GuiResources.h"
#include "family/kyr/CKyrQueuesData.h"
#include "family/kyr/amQueueThresholdAlert.h"
#include "family/qelplatform/Tracer.h"
#include "family/sysconfig/ItemCodec.h"
#include "monitor/CRulesServiceParams.h"
#include "monitor/CServerConfigParams.h"
#include "monitor/connections/ListRows.h"
#include "monitor/core/SettingsPageRegistry.h"
#include "monitor/queues/CDlgEditQueue.h"
#include "platform/ui/AfxWin.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinFile.h"

namespace {

// Column indexes, in the order OnInitDialog inserts them; OnEdit and OnDelete read the queue name
// back from kNameColumn.
enum Column { kNameColumn, kManagementColumn, kUsersColumn, kTypeColumn };

// Gives the first field of a stored entry as SplitFields splits it, or an empty string when there
// is none; "2;0" gives "2".
CString FirstField(const CString& entry) {
  const std::vector<std::wstring> fields = sysconfig::SplitFields(entry.GetString());
  return fields.empty() ? CString() : CString(fields[0].c_str());
}

// Joins the names in list order, with no separator before the first: {"ann", "bob"} with ", "
// gives "ann, bob". An empty list gives an empty string.
CString Joined(const CStringList& names, const wchar_t* separator) {
  CString text;
  for (POSITION pos = names.GetHeadPosition(); pos != nullptr;) {
    text += (text.IsEmpty() ? L"" : separator) + names.GetNext(pos);
  }
  return text;
}

}  // namespace

IMPLEMENT_DYNCREATE(CQueueConfig, CSettingsPage)

static SettingsPageRegistration<CQueueConfig> registration("CQueueConfig", &CQueueConfig::SetData);

BEGIN_MESSAGE_MAP(CQueueConfig, CSettingsPage)
  ON_WM_SHOWWINDOW()
  ON_BN_CLICKED(CQueueConfig::kAdd, OnAdd)
  ON_BN_CLICKED(CQueueConfig::kEdit, OnEdit)
  ON_BN_CLICKED(CQueueConfig::kDelete, OnDelete)
  ON_NOTIFY(LVN_ITEMCHANGED, CQueueConfig::kList, OnItemChanged)
  ON_NOTIFY(NM_DBLCLK, CQueueConfig::kList, OnDblClk)
  ON_NOTIFY_EX(TTN_NEEDTEXT, 0, OnToolTipText)
END_MESSAGE_MAP()

CQueueConfig::CQueueConfig(CWnd* parent) : CSettingsPage(IDD, parent) {}

// A null server or rules pointer keeps the earlier one. The queue data is shared again from
// whichever rules parameters are held, so a call with null params still refreshes m_queues from
// the earlier ones.
void CQueueConfig::SetData(CString programFolder, CRulesServiceParams* params, CServerConfigParams* server) {
  m_strProgramFolder = programFolder;
  if (server != nullptr) m_pServer = server;
  if (params != nullptr) m_pSP_Rules = params;
  if (m_pSP_Rules != nullptr) m_queues = m_pSP_Rules->ShareQueuesData();
}

CString CQueueConfig::DefaultQueueFolder() {
  return CString(amwin::FromUtf8(amwin::RootFolder("queue") + "/Queues/").c_str());
}

// A non-negative reported count wins, 0 included. Otherwise the folder is counted: a queue with no
// path counts 0, and a negative file count is turned to 0. The result is negative only without
// queue data, where the -1 of missing rules parameters is returned as is.
int CQueueConfig::QueueMessageCount(const CString& queue) const {
  const int reported = m_pSP_Rules != nullptr ? m_pSP_Rules->GetQueueCount(queue) : -1;
  if (reported >= 0 || m_queues == nullptr) return reported;
  const CString folder = m_queues->GetQueuePath(queue);
  if (folder.IsEmpty()) return 0;
  const int64_t files = amQueueThresholdAlert::CountPending(amwin::NativePath(folder.GetString()), L".msg");
  return files < 0 ? 0 : static_cast<int>(files);
}

BOOL CQueueConfig::OnInitDialog() {
  CDialog::OnInitDialog();
  EnableToolTips(TRUE);
  // After subclassing, m_list has a window handle; OnShowWindow uses it to skip refills before
  // this point.
  m_list.SubclassDlgItem(kList, this);
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  CRect client;
  m_list.GetClientRect(&client);
  const int width = client.Width();
  // The first three columns take 25, 40 and 20 percent of the client width, and the type column
  // takes what 85 percent leaves: width 400 gives 100, 160, 80 and 60.
  m_list.InsertColumn(kNameColumn, LoadResString(13040), LVCFMT_LEFT, width * 25 / 100);
  m_list.InsertColumn(kManagementColumn, LoadResString(13046), LVCFMT_LEFT, width * 40 / 100);
  m_list.InsertColumn(kUsersColumn, LoadResString(13042), LVCFMT_LEFT, width * 20 / 100);
  m_list.InsertColumn(kTypeColumn, LoadResString(61594), LVCFMT_LEFT, width - width * 85 / 100);
  FillList();
  return TRUE;
}

void CQueueConfig::OnShowWindow(BOOL show, UINT status) {
  CDialog::OnShowWindow(show, status);
  // The accounts page edits the same queue data: show what it changed.
  if (show && m_list.m_hWnd != nullptr) FillList();
}

// Rebuilds every row from the shared data in GetQueueNames order, which drops the selection; OnAdd
// and OnEdit reselect afterwards. Without queue data the list stays empty and only the buttons are
// updated.
void CQueueConfig::FillList() {
  m_list.DeleteAllItems();
  if (m_queues != nullptr) {
    CStringList names;
    m_queues->GetQueueNames(names);
    const bool anyUsers = m_queues->AnyUsersEnabled() != FALSE;
    for (POSITION pos = names.GetHeadPosition(); pos != nullptr;) {
      const CString& name = names.GetNext(pos);
      const int row = m_list.InsertItem(m_list.GetItemCount(), name);
      // A queue without a management entry shows 1368. Otherwise action "1" gives 1380, "2" gives
      // 1381 and any other value 13047. A profile type "1" or "2" appends 13049 or 13048 after a
      // space, so the seeded Spam ("2;0", type "1") shows 1381 then 13049.
      CString management = LoadResString(1368);
      CString entry;
      if (m_queues->GetQueueManagementEntry(name, entry)) {
        const CString action = FirstField(entry);
        management = LoadResString(action == L"1" ? 1380 : action == L"2" ? 1381 : 13047);
        CString profile;
        m_queues->GetQueueProfileEntry(name, profile);
        const CString type = FirstField(profile);
        if (type == L"1" || type == L"2") management += L" " + LoadResString(type == L"1" ? 13049 : 13048);
      }
      m_list.SetItemText(row, kManagementColumn, management);
      CString users = LoadResString(1375);
      CStringList admins;
      // When no user is enabled, every row keeps 1375. Otherwise the all-users marker shows as
      // 1375, a queue with no administrators as 1376, and named administrators are joined.
      if (anyUsers) {
        m_queues->GetQueueAdmins(name, admins);
        for (POSITION a = admins.GetHeadPosition(); a != nullptr;) {
          CString& admin = admins.GetNext(a);
          if (admin == CKyrQueuesData::kAllUsers) admin = LoadResString(1375);
        }
        users = admins.IsEmpty() ? LoadResString(1376) : Joined(admins, L", ");
      }
      m_list.SetItemText(row, kUsersColumn, users);
      m_list.SetItemText(row, kTypeColumn, m_queues->IsAuditQueue(name) ? LoadResString(61595) : CString());
    }
  }
  UpdateButtons();
}

// Clears the selection first, so only the named row ends up selected after a refill. The buttons
// are updated again because FillList updated them before any row was selected.
void CQueueConfig::SelectQueue(const CString& name) {
  DeselectAllRows(m_list);
  SelectRowNoCase(m_list, name);  // names differ ignoring case
  UpdateButtons();
}

void CQueueConfig::UpdateButtons() {
  UpdateListButtons(m_list, GetDlgItem(kAdd), GetDlgItem(kEdit), GetDlgItem(kDelete));
}

void CQueueConfig::Changed() { m_bModified = true; }

void CQueueConfig::OnItemChanged(NMHDR*, LRESULT* result) {
  UpdateButtons();
  *result = 0;
}

// Double-clicking behaves like the Edit button, so it does nothing unless exactly one row is
// selected.
void CQueueConfig::OnDblClk(NMHDR*, LRESULT* result) {
  OnEdit();
  *result = 0;
}

void CQueueConfig::OnAdd() {
  if (m_queues == nullptr) return;
  CDlgEditQueue editor(this);
  editor.m_bAddMode = TRUE;
  // New folders may be chosen as on the server when no server parameters were given or their
  // kFoldersEditable word is nonzero.
  editor.m_bLocalServer = m_pServer == nullptr || (*m_pServer)[CServerConfigParams::kFoldersEditable] != 0;
  editor.m_bAddFlag = TRUE;
  m_queues->GetAdminNames(editor.m_lstAdminNames);
  m_queues->GetQueueNames(editor.m_lstOtherQueues);
  editor.m_lstQueueAdmins.AddTail(CKyrQueuesData::kAllUsers);
  // Without rules parameters, the editor's management limit is 60.
  editor.m_nManagementLimit = m_pSP_Rules != nullptr ? m_pSP_Rules->GetQueueManagementLimit() : 60;
  editor.m_nManagementCount = m_queues->GetQueueManagementCount();
  editor.m_strDefaultFolder = DefaultQueueFolder();
  // Cancel leaves the data and the modified flag as they were. Nothing reaches the rules
  // parameters before OnApply.
  if (editor.DoModal() != IDOK) return;
  m_queues->AddQueue(editor.m_strName, editor.m_strFolder, editor.m_lstQueueAdmins, editor.m_strManagement,
                     editor.m_strProfile, editor.m_nAlertCount, editor.m_bAlerts, editor.m_bAudit);
  FillList();
  SelectQueue(editor.m_strName);
  Changed();
}

void CQueueConfig::OnEdit() {
  const std::vector<int> rows = SelectedRows(m_list);
  // Needs queue data and exactly one selected row. The editor gets every stored setting of that
  // queue, and the queue's own name is left out of the other queues.
  if (m_queues == nullptr || rows.size() != 1) return;
  const CString name = m_list.GetItemText(rows[0], kNameColumn);
  CDlgEditQueue editor(this);
  editor.m_bAddMode = FALSE;
  editor.m_strName = name;
  editor.m_strFolder = m_queues->GetQueuePath(name);
  m_queues->GetAdminNames(editor.m_lstAdminNames);
  CStringList others;
  m_queues->GetQueueNames(others);
  for (POSITION pos = others.GetHeadPosition(); pos != nullptr;) {
    const CString& other = others.GetNext(pos);
    if (other != name) editor.m_lstOtherQueues.AddTail(other);
  }
  m_queues->GetQueueAdmins(name, editor.m_lstQueueAdmins);
  m_queues->GetQueueManagementEntry(name, editor.m_strManagement);
  m_queues->GetQueueProfileEntry(name, editor.m_strProfile);
  int limit = 0;
  BOOL flag = FALSE;
  // A stored limit below 1 opens the editor with 10000 and alerts off. A limit of 500 with its
  // flag set opens as 500 with alerts on. With nothing stored, the editor's defaults stay.
  if (m_queues->GetQueueLimitAlert(name, limit, flag)) {
    editor.m_nAlertCount = limit < 1 ? 10000 : limit;
    editor.m_bAlerts = limit >= 1 && flag;
  }
  editor.m_bAudit = m_queues->IsAuditQueue(name);
  editor.m_nManagementLimit = m_pSP_Rules != nullptr ? m_pSP_Rules->GetQueueManagementLimit() : 60;
  editor.m_nManagementCount = m_queues->GetQueueManagementCount();
  editor.m_strDefaultFolder = DefaultQueueFolder();
  if (editor.DoModal() != IDOK) return;
  // The edit is applied as a delete followed by an add under the editor's name, which also renames
  // the queue when the name changed.
  m_queues->DeleteQueue(name);
  m_queues->AddQueue(editor.m_strName, editor.m_strFolder, editor.m_lstQueueAdmins, editor.m_strManagement,
                     editor.m_strProfile, editor.m_nAlertCount, editor.m_bAlerts, editor.m_bAudit);
  FillList();
  SelectQueue(editor.m_strName);
  Changed();
}

bool CQueueConfig::IsQueueUsed(const CString& queue) const {
  if (m_pSP_Rules == nullptr) {
    Tracer::TraceError(L"ASSERT(%s) false at %s:%d", L"m_pSP_Rules", L"QueueManagement", 0);
    return false;
  }
  return m_pSP_Rules->IsQueueUsedByRule(queue) != FALSE;
}

bool CQueueConfig::RefuseDeletion(const CStringList& queues) const {
  for (POSITION pos = queues.GetHeadPosition(); pos != nullptr;) {
    const CString& queue = queues.GetNext(pos);
    CString text;
    // Each queue is checked in this order: rule use, held messages, audit queue, so a queue
    // failing several checks gets only the first message. m_queues must be non-null; OnDelete
    // checks this before calling.
    if (IsQueueUsed(queue)) {
      text.Format(LoadResString(13051), queue.GetString());
    } else if (const int count = QueueMessageCount(queue); count > 0) {
      text.Format(LoadResString(13052), queue.GetString(), count);
    } else if (m_queues->IsAuditQueue(queue)) {
      text.Format(LoadResString(61002), queue.GetString());
    } else {
      continue;
    }
    AfxMessageBox(text, MB_ICONEXCLAMATION);
    return true;
  }
  return false;
}

// Names only the queues IsQueueInUseByAQM reports. One such queue fills 61596 with its name twice,
// several fill 61597 with the names joined, and none gives the plain 61598. Only Yes returns true.
bool CQueueConfig::ConfirmDeletion(const CStringList& queues) const {
  CStringList targets;
  for (POSITION pos = queues.GetHeadPosition(); pos != nullptr;) {
    const CString& queue = queues.GetNext(pos);
    if (m_queues->IsQueueInUseByAQM(queue)) targets.AddTail(queue);
  }
  CString text;
  if (targets.GetCount() == 1) {
    text.Format(LoadResString(61596), targets.GetHead().GetString(), targets.GetHead().GetString());
  } else if (targets.GetCount() > 1) {
    text.Format(LoadResString(61597), Joined(targets, L", ").GetString());
  } else {
    text = LoadResString(61598);
  }
  return AfxMessageBox(text, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void CQueueConfig::OnDelete() {
  const std::vector<int> rows = SelectedRows(m_list);
  if (m_queues == nullptr || rows.empty()) return;
  CStringList queues;
  for (int row : rows) queues.AddTail(m_list.GetItemText(row, kNameColumn));
  // The whole selection is refused or confirmed at once; if either step says no, nothing is
  // deleted.
  if (RefuseDeletion(queues) || !ConfirmDeletion(queues)) return;
  const CString isolate = LoadResString(1377);
  // The isolate queue goes last: moves into the other deleted queues are turned to it first, and then
  // every move into it ends with it.
  std::vector<CString> order;
  // Other queues are pushed to the front, so selecting Spam, Isolate and Held deletes in the order
  // Held, Spam, Isolate.
  for (POSITION pos = queues.GetHeadPosition(); pos != nullptr;) {
    const CString& queue = queues.GetNext(pos);
    if (queue == isolate) {
      order.push_back(queue);
    } else {
      order.insert(order.begin(), queue);
    }
  }
  for (const CString& queue : order) {
    m_queues->DeleteQueue(queue);
    m_queues->RemoveFromAQMTargetQs(queue, isolate);
  }
  FillList();
  Changed();
}

LRESULT CQueueConfig::OnApply(WPARAM, LPARAM) {
  // A failed UpdateData returns 0. Missing parameters or queue data return 1 without writing
  // anything.
  if (!UpdateData(TRUE)) return 0;
  if (m_pSP_Rules == nullptr || m_queues == nullptr) return 1;
  if (m_bModified) m_pSP_Rules->SetConfigChanged(1);
  // The administrators are the shared object's own (the accounts page edits them there), so the
  // parameters' administrator list is not read back over them.
  CRulesServiceParams& p = *m_pSP_Rules;
  // All seven lists are written back on every apply, not only when m_bModified is set, so the
  // accounts page's edits to the shared data also reach the parameters.
  m_queues->GetQueueDataLists(p.IsolateQueues(), p.QueueAdmins(), p.AdminProfile(), p.QueueManagement(),
                              p.QueueProfile(), p.QueueAdminAlerts(), p.AuditQueues());
  return 1;
}
