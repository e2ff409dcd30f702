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
// Entries that do not split into at least their fixed fields are skipped and traced. Queue names are
// compared exactly. The write side (adding, changing and deleting queues and administrators, and giving
// the lists back) belongs to the queue and account pages.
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

 private:
  struct Queue {
    CString name;
    CString path;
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

  std::vector<Queue> m_queues;
  std::vector<Admin> m_admins;
};
