// The rules service's queues and the console's administrator accounts, as the queue and account pages and
// the configuration report see them. Built from seven string lists of the rules service parameters, always
// passed in this order, with these entry forms (fields joined by ";" and escaped as sysconfig's ItemCodec
// escapes them, so a ";" or "\" inside a field survives):
//
//   1 IsolateQueues     name;folder[;...]                 a queue and its folder (further fields are kept
//                                                         by the service and ignored here)
//   2 QueueAdmins       queue;admin;admin;...             who administers a queue; kAllUsers stands for all
//   3 AdminProfile      name;password;key;email;permissions;enabled;messageAdmin
//                                                         an administrator: password = amB64Crypto's
//                                                         EncryptAndB64 under the entry's own key (empty
//                                                         password: both empty); permissions a decimal
//                                                         32-bit mask; enabled and messageAdmin 0 or 1
//   4 QueueManagement   queue;action;logging[;target]     automated management: action 1 release,
//                                                         2 delete, 3 move to the target queue; logging 0/1
//   5 QueueProfile      queue;type;...                    when automation runs: type 1 days;hours;minutes,
//                                                         type 2 count;HH:MM (count times);notify
//   6 QueueAdminAlerts  queue;limit;flag                  message-count alert of a queue
//   7 AuditQueues       queue                             queues whose actions are audited
//
// Entries that do not split into at least their fixed fields, and entries of a queue that is not in
// IsolateQueues, are traced and kept as they stand: GetQueueDataLists writes them back after the entries
// of the known queues, so no edit drops what it does not understand. Queue names are compared exactly.
//
// The queue editor hands automation over without the queue name, in its own forms:
//   management  action;logging            release (1) or delete (2)
//               3;target;logging          move to the target queue
//   profile     type;...                  the QueueProfile entry without its queue field
// AddQueue stores them in the list forms above; GetQueueManagementEntry and GetQueueProfileEntry give them
// back in the editor's forms.
//
// One object serves one settings dialog: the queue and the account pages share it, so neither page's
// write-back drops the other's edits.
#pragma once

#include <string>
#include <vector>

#include "platform/afx/AfxList.h"
#include "platform/afx/CString.h"
#include "platform/win/WinTypes.h"

class CKyrQueuesData {
 public:
  static constexpr const wchar_t* kAllUsers = L"72BA8047-200C-464c-8252-70842420608A";
  enum Action { kRelease = 1, kDelete = 2, kMoveTo = 3 };

  CKyrQueuesData();
  ~CKyrQueuesData();

  // Replaces everything held from the seven lists.
  void Initialise(const CStringList& isolateQueues, const CStringList& queueAdmins, const CStringList& adminProfile,
                  const CStringList& queueManagement, const CStringList& queueProfile,
                  const CStringList& queueAdminAlerts, const CStringList& auditQueues);

  // Queue names in stored order, appended.
  void GetQueueNames(CStringList& out) const;
  // The queue's folder; empty for an unknown queue.
  CString GetQueuePath(const CString& queue) const;
  // Its administrator entries in stored order, appended; FALSE for a queue without an entry.
  BOOL GetQueueAdmins(const CString& queue, CStringList& out) const;
  // The queue's whole management / profile entry; FALSE when it has none.
  BOOL GetQueueManagement(const CString& queue, CString& entry) const;
  BOOL GetQueueProfile(const CString& queue, CString& entry) const;
  // FALSE when the queue has no alert entry.
  BOOL GetQueueLimitAlert(const CString& queue, int& limit, BOOL& flag) const;
  int GetQueueManagementCount() const;
  BOOL IsAuditQueue(const CString& queue) const;
  // TRUE when an automation entry moves messages into the queue.
  BOOL IsQueueInUseByAQM(const CString& queue) const;

  // Administrator names in stored order, appended.
  void GetAdminNames(CStringList& out) const;
  // FALSE for an unknown name. A password that does not decipher comes back empty (traced).
  BOOL GetAdminData(const CString& name, CString& password, CString& email, DWORD& permissions, BOOL& enabled,
                    BOOL& messageAdmin) const;
  // The queues whose administrator lists name the administrator, appended.
  BOOL GetAdminQueues(const CString& name, CStringList& out) const;
  BOOL AnyUsersEnabled() const;

  // The editor's forms of a queue's automation (see above); FALSE when it has none.
  BOOL GetQueueManagementEntry(const CString& queue, CString& management) const;
  BOOL GetQueueProfileEntry(const CString& queue, CString& profile) const;

  // A new queue at the end. `admins` are administrator entries (kAllUsers for all users); an empty
  // management or profile means none; the alert entry is always kept (limit and switch). FALSE for an
  // empty name, a name already held, or a management entry that does not parse.
  BOOL AddQueue(const CString& name, const CString& path, const CStringList& admins, const CString& management,
                const CString& profile, int alertLimit, BOOL alertFlag, BOOL audit);
  // Removes the queue and everything every list holds for it. FALSE for an unknown queue.
  BOOL DeleteQueue(const CString& name);
  // Automation that moves messages into `queue` moves them into `isolate` instead; when `queue` is the
  // isolate queue itself, that automation (entry and profile) is removed.
  void RemoveFromAQMTargetQs(const CString& queue, const CString& isolate = L"Isolate");

  // A new administrator: the password enciphered under a new key of its own (empty: no password), its name
  // added to the administrator entries of the listed queues. FALSE for an empty or existing name.
  BOOL AddAdmin(const CString& name, const CString& password, const CString& email, DWORD permissions,
                BOOL enabled, const CStringList& queues, BOOL messageAdmin);
  BOOL EnableAdmin(const CString& name, BOOL enabled);
  // Removes the administrator and its name from every queue's administrators.
  BOOL DeleteAdmin(const CString& name);
  // Replaces the administrators by those of an AdminProfile list.
  void SetAdminProfiles(const CStringList& adminProfile);

  // The seven lists, emptied first and filled in the order of Initialise.
  void GetQueueDataLists(CStringList& isolateQueues, CStringList& queueAdmins, CStringList& adminProfile,
                         CStringList& queueManagement, CStringList& queueProfile, CStringList& queueAdminAlerts,
                         CStringList& auditQueues) const;

 private:
  enum ListIndex { kQueues, kAdmins, kProfiles, kManagement, kProfile, kAlerts, kAudit, kListCount };
  struct Queue {
    CString name;
    CString path;
    std::vector<std::wstring> extra;  // IsolateQueues fields after the folder
    bool hasAdmins = false;
    std::vector<CString> admins;
    CString management;
    CString profile;
    bool hasAlert = false;
    int alertLimit = 0;
    BOOL alertFlag = FALSE;
    bool audit = false;
  };
  struct Admin {
    CString name;
    CString cipher;
    CString key;
    CString email;
    DWORD permissions = 0;
    BOOL enabled = FALSE;
    BOOL messageAdmin = FALSE;
  };

  Queue* FindQueue(const CString& name);
  const Queue* FindQueue(const CString& name) const;
  const Admin* FindAdmin(const CString& name) const;
  Admin* FindAdmin(const CString& name);
  void ReadAdmins(const CStringList& adminProfile);
  // Drops the kept entries of a queue name from every list.
  void ForgetKept(const CString& name);

  std::vector<Queue> m_queues;
  std::vector<Admin> m_admins;
  std::vector<CString> m_kept[kListCount];
};
