// The "Queue Management" page of the rules service: the queues with their automated management, their
// administrators and their type, added and edited through the queue editor and deleted after the checks
// (a queue a rule files into, one still holding messages, the audit queue are kept; destinations of
// automated management are confirmed once).
//
// The queue data is the settings dialog's one CKyrQueuesData (CRulesServiceParams::ShareQueuesData), shared
// with the administrator accounts page: the page refills its list from it whenever it is shown and writes it
// into the rules parameters' lists only when OK applies it, so neither page drops the other's edits and
// Cancel leaves the parameters as loaded.
//
// A queue whose count the rules service has not reported counts the message files in its folder instead.
#pragma once

#include <memory>

#include "monitor/core/CSettingsPage.h"
#include "platform/afx/AfxList.h"
#include "platform/ui/CListCtrl.h"

class CKyrQueuesData;
class CRulesServiceParams;
struct CServerConfigParams;

class CQueueConfig : public CSettingsPage {
  DECLARE_DYNCREATE(CQueueConfig)

 public:
  enum { IDD = 102, kList = 1106, kAdd = 3023, kEdit = 3024, kDelete = 3025 };
  explicit CQueueConfig(CWnd* parent = nullptr);

  // The program folder, the rules parameters and the console's change words (word 0 says whether the
  // console runs on the server itself, which decides where new queue folders may lie); null objects keep
  // what was given before. The rules parameters' changed flag tells the console that the queues changed.
  void SetData(CString programFolder, CRulesServiceParams* params, CServerConfigParams* server);

  // The folder new queues are offered: queue/Queues/ of the installation root.
  static CString DefaultQueueFolder();
  // The queue's message count as the rules service reported it, else the message files in its folder.
  int QueueMessageCount(const CString& queue) const;

 protected:
  BOOL OnInitDialog() override;
  LRESULT OnApply(WPARAM, LPARAM) override;
  void OnShowWindow(BOOL show, UINT status);
  void OnAdd();
  void OnEdit();
  void OnDelete();
  void OnItemChanged(NMHDR* header, LRESULT* result);
  void OnDblClk(NMHDR* header, LRESULT* result);
  DECLARE_MESSAGE_MAP()

 private:
  void FillList();
  void SelectQueue(const CString& name);
  void UpdateButtons();
  // Whether a rule files into the queue; traced and false without rules parameters.
  bool IsQueueUsed(const CString& queue) const;
  // The first selected queue that must stay, with its message shown; false when all may go.
  bool RefuseDeletion(const CStringList& queues) const;
  bool ConfirmDeletion(const CStringList& queues) const;
  void Changed();

  CListCtrl m_list;
  CRulesServiceParams* m_pSP_Rules = nullptr;
  CServerConfigParams* m_pServer = nullptr;
  std::shared_ptr<CKyrQueuesData> m_queues;
  CString m_strProgramFolder;
};
