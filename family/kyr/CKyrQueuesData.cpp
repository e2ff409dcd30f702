// Reading the rules service's queue and administrator lists.
#include "family/kyr/CKyrQueuesData.h"

#include <cwchar>

#include "family/bytebuf/amB64Crypto.h"
#include "family/qelplatform/Tracer.h"
#include "family/sysconfig/ItemCodec.h"

namespace {

std::vector<std::wstring> Fields(const CString& entry) { return sysconfig::SplitFields(entry.GetStdString()); }

CString Join(const std::vector<std::wstring>& fields) { return sysconfig::JoinFields(fields).c_str(); }

// Non-numeric text reads as 0 through wcstol, so a garbled limit, flag or action becomes 0 rather
// than failing.
int Number(const std::wstring& text) { return static_cast<int>(std::wcstol(text.c_str(), nullptr, 10)); }

std::wstring Decimal(long long value) { return std::to_wstring(value); }

// Visits each entry that has its fixed fields; `visit` answers whether the entry was taken. Entries not
// taken are kept as they stand.
template <class Visit>
void EachEntry(const CStringList& list, size_t minFields, const wchar_t* what, std::vector<CString>& kept,
               Visit visit) {
  for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) {
    const CString& entry = list.GetNext(pos);
    std::vector<std::wstring> fields = Fields(entry);
    // An entry with fewer than minFields fields, or an empty first field (the queue or
    // administrator name), never reaches visit. Each visit can therefore index up to minFields - 1
    // without checking.
    if (fields.size() < minFields || fields[0].empty()) {
      Tracer::TraceError(L"CKyrQueuesData: %s entry kept unread: %s", what, entry.GetString());
      kept.push_back(entry);
      continue;
    }
    // A visit answers false for a repeated name or an unknown queue. Such entries go to `kept`
    // unchanged, so GetQueueDataLists writes them back as they were.
    if (!visit(entry, fields)) kept.push_back(entry);
  }
}

}  // namespace

CKyrQueuesData::CKyrQueuesData() = default;

CKyrQueuesData::~CKyrQueuesData() = default;

void CKyrQueuesData::Initialise(const CStringList& isolateQueues, const CStringList& queueAdmins,
                                const CStringList& adminProfile, const CStringList& queueManagement,
                                const CStringList& queueProfile, const CStringList& queueAdminAlerts,
                                const CStringList& auditQueues) {
  // The queues and every kept list are cleared first, and ReadAdmins clears the administrators, so
  // a second call replaces rather than merges.
  m_queues.clear();
  for (std::vector<CString>& kept : m_kept) kept.clear();
  using F = std::vector<std::wstring>;
  // IsolateQueues is read first because every later list finds its queue by name. A repeated queue
  // name keeps only its first entry; the repeat goes to the kept list.
  EachEntry(isolateQueues, 1, L"queue", m_kept[kQueues], [&](const CString&, const F& f) {
    if (FindQueue(f[0].c_str()) != nullptr) return false;
    Queue queue;
    queue.name = f[0];
    if (f.size() > 1) queue.path = f[1];
    // Fields after the folder are carried in extra and written back after the name and folder.
    if (f.size() > 2) queue.extra.assign(f.begin() + 2, f.end());
    m_queues.push_back(queue);
    return true;
  });
  // Only a queue's first QueueAdmins entry is taken, and empty administrator fields are skipped.
  // hasAdmins records that the entry existed even if it named nobody, so an empty entry is still
  // written back.
  EachEntry(queueAdmins, 1, L"queue administrators", m_kept[kAdmins], [&](const CString&, const F& f) {
    Queue* queue = FindQueue(f[0].c_str());
    if (queue == nullptr || queue->hasAdmins) return false;
    queue->hasAdmins = true;
    for (size_t i = 1; i < f.size(); ++i) {
      if (!f[i].empty()) queue->admins.emplace_back(f[i]);
    }
    return true;
  });
  ReadAdmins(adminProfile);
  // The whole entry is stored as read, queue name included. At least queue, action and logging are
  // present; the target stays optional.
  EachEntry(queueManagement, 3, L"queue management", m_kept[kManagement], [&](const CString& entry, const F& f) {
    Queue* queue = FindQueue(f[0].c_str());
    if (queue == nullptr || !queue->management.IsEmpty()) return false;
    queue->management = entry;
    return true;
  });
  // The profile needs only queue and type, and is kept whole as read.
  EachEntry(queueProfile, 2, L"queue profile", m_kept[kProfile], [&](const CString& entry, const F& f) {
    Queue* queue = FindQueue(f[0].c_str());
    if (queue == nullptr || !queue->profile.IsEmpty()) return false;
    queue->profile = entry;
    return true;
  });
  // Limit and flag come from fields 1 and 2. Any non-zero flag reads as true and is written back
  // as 1.
  EachEntry(queueAdminAlerts, 3, L"queue alert", m_kept[kAlerts], [&](const CString&, const F& f) {
    Queue* queue = FindQueue(f[0].c_str());
    if (queue == nullptr || queue->hasAlert) return false;
    queue->hasAlert = true;
    queue->alertLimit = Number(f[1]);
    queue->alertFlag = Number(f[2]) != 0;
    return true;
  });
  EachEntry(auditQueues, 1, L"audit queue", m_kept[kAudit], [&](const CString&, const F& f) {
    Queue* queue = FindQueue(f[0].c_str());
    if (queue == nullptr || queue->audit) return false;
    queue->audit = true;
    return true;
  });
}

void CKyrQueuesData::ReadAdmins(const CStringList& adminProfile) {
  m_admins.clear();
  m_kept[kProfiles].clear();
  // Administrator entries need all seven fields; one with fewer, or a repeated name, is kept
  // unread. Permissions are read unsigned, so a mask such as 4294967295 keeps its value.
  EachEntry(adminProfile, 7, L"administrator", m_kept[kProfiles],
            [&](const CString&, const std::vector<std::wstring>& f) {
              if (FindAdmin(f[0].c_str()) != nullptr) return false;
              Admin admin;
              admin.name = f[0];
              admin.cipher = f[1];
              admin.key = f[2];
              admin.email = f[3];
              admin.permissions = static_cast<DWORD>(std::wcstoul(f[4].c_str(), nullptr, 10));
              admin.enabled = Number(f[5]) != 0;
              admin.messageAdmin = Number(f[6]) != 0;
              m_admins.push_back(admin);
              return true;
            });
}

// Only the administrators and their kept entries are replaced. Queues, including their
// administrator name lists, are left as they are.
void CKyrQueuesData::SetAdminProfiles(const CStringList& adminProfile) { ReadAdmins(adminProfile); }

void CKyrQueuesData::GetQueueNames(CStringList& out) const {
  for (const Queue& queue : m_queues) out.AddTail(queue.name);
}

CString CKyrQueuesData::GetQueuePath(const CString& queue) const {
  const Queue* found = FindQueue(queue);
  return found == nullptr ? CString() : found->path;
}

BOOL CKyrQueuesData::GetQueueAdmins(const CString& queue, CStringList& out) const {
  const Queue* found = FindQueue(queue);
  if (found == nullptr || !found->hasAdmins) return FALSE;
  for (const CString& admin : found->admins) out.AddTail(admin);
  return TRUE;
}

BOOL CKyrQueuesData::GetQueueManagement(const CString& queue, CString& entry) const {
  const Queue* found = FindQueue(queue);
  if (found == nullptr || found->management.IsEmpty()) return FALSE;
  entry = found->management;
  return TRUE;
}

BOOL CKyrQueuesData::GetQueueProfile(const CString& queue, CString& entry) const {
  const Queue* found = FindQueue(queue);
  if (found == nullptr || found->profile.IsEmpty()) return FALSE;
  entry = found->profile;
  return TRUE;
}

BOOL CKyrQueuesData::GetQueueLimitAlert(const CString& queue, int& limit, BOOL& flag) const {
  const Queue* found = FindQueue(queue);
  if (found == nullptr || !found->hasAlert) return FALSE;
  limit = found->alertLimit;
  flag = found->alertFlag;
  return TRUE;
}

// Counts the queues with a management entry, whether it was read from the list or added by
// AddQueue.
int CKyrQueuesData::GetQueueManagementCount() const {
  int count = 0;
  for (const Queue& queue : m_queues) count += queue.management.IsEmpty() ? 0 : 1;
  return count;
}

BOOL CKyrQueuesData::IsAuditQueue(const CString& queue) const {
  const Queue* found = FindQueue(queue);
  return found != nullptr && found->audit;
}

BOOL CKyrQueuesData::IsQueueInUseByAQM(const CString& queue) const {
  for (const Queue& other : m_queues) {
    if (other.management.IsEmpty()) continue;
    std::vector<std::wstring> f = Fields(other.management);
    // The target is the fourth field and is optional, so entries with three fields name no target.
    // Only move actions count.
    if (f.size() > 3 && Number(f[1]) == kMoveTo && queue == f[3].c_str()) return TRUE;
  }
  return FALSE;
}

void CKyrQueuesData::GetAdminNames(CStringList& out) const {
  for (const Admin& admin : m_admins) out.AddTail(admin.name);
}

BOOL CKyrQueuesData::GetAdminData(const CString& name, CString& password, CString& email, DWORD& permissions,
                                  BOOL& enabled, BOOL& messageAdmin) const {
  const Admin* admin = FindAdmin(name);
  if (admin == nullptr) return FALSE;
  std::wstring plain;
  // An empty cipher is an administrator without a password, which comes back empty without
  // deciphering.
  if (!admin->cipher.IsEmpty() && !amB64Crypto::B64AndDecrypt(admin->cipher, admin->key, plain)) {
    Tracer::TraceError(L"CKyrQueuesData: the password of administrator %s does not decipher", name.GetString());
    plain.clear();
  }
  password = plain;
  email = admin->email;
  permissions = admin->permissions;
  enabled = admin->enabled;
  messageAdmin = admin->messageAdmin;
  return TRUE;
}

BOOL CKyrQueuesData::GetAdminQueues(const CString& name, CStringList& out) const {
  // Names are compared exactly, so a queue listing only kAllUsers does not match here. The break
  // appends each queue once even if it names the administrator twice.
  if (FindAdmin(name) == nullptr) return FALSE;
  for (const Queue& queue : m_queues) {
    for (const CString& admin : queue.admins) {
      if (admin == name) {
        out.AddTail(queue.name);
        break;
      }
    }
  }
  return TRUE;
}

BOOL CKyrQueuesData::AnyUsersEnabled() const {
  for (const Admin& admin : m_admins) {
    if (admin.enabled) return TRUE;
  }
  return FALSE;
}

// A linear search by exact name. The const overloads forward here through const_cast; both
// searches only read.
CKyrQueuesData::Queue* CKyrQueuesData::FindQueue(const CString& name) {
  for (Queue& queue : m_queues) {
    if (queue.name == name) return &queue;
  }
  return nullptr;
}

const CKyrQueuesData::Queue* CKyrQueuesData::FindQueue(const CString& name) const {
  return const_cast<CKyrQueuesData*>(this)->FindQueue(name);
}

const CKyrQueuesData::Admin* CKyrQueuesData::FindAdmin(const CString& name) const {
  return const_cast<CKyrQueuesData*>(this)->FindAdmin(name);
}

CKyrQueuesData::Admin* CKyrQueuesData::FindAdmin(const CString& name) {
  for (Admin& admin : m_admins) {
    if (admin.name == name) return &admin;
  }
  return nullptr;
}

BOOL CKyrQueuesData::GetQueueManagementEntry(const CString& queue, CString& management) const {
  const Queue* found = FindQueue(queue);
  if (found == nullptr || found->management.IsEmpty()) return FALSE;
  std::vector<std::wstring> f = Fields(found->management);
  // The stored form queue;action;logging[;target] becomes the editor's form. A move becomes
  // action;target;logging, with the target empty if absent; anything else becomes action;logging.
  // Every stored entry has at least three fields, so f[2] exists. For example, Q;3;1;Dest gives
  // 3;Dest;1.
  if (Number(f[1]) == kMoveTo) {
    management = Join({f[1], f.size() > 3 ? f[3] : L"", f[2]});
  } else {
    management = Join({f[1], f[2]});
  }
  return TRUE;
}

BOOL CKyrQueuesData::GetQueueProfileEntry(const CString& queue, CString& profile) const {
  const Queue* found = FindQueue(queue);
  if (found == nullptr || found->profile.IsEmpty()) return FALSE;
  std::vector<std::wstring> f = Fields(found->profile);
  // Dropping the queue field turns Q;1;2;3;0 into 1;2;3;0.
  f.erase(f.begin());
  profile = Join(f);
  return TRUE;
}

BOOL CKyrQueuesData::AddQueue(const CString& name, const CString& path, const CStringList& admins,
                              const CString& management, const CString& profile, int alertLimit, BOOL alertFlag,
                              BOOL audit) {
  // These checks, and a failed parse below, return before the push, so a failed call leaves the
  // object unchanged.
  if (name.IsEmpty() || FindQueue(name) != nullptr) return FALSE;
  Queue queue;
  queue.name = name;
  queue.path = path;
  if (!management.IsEmpty()) {
    std::vector<std::wstring> f = Fields(management);
    const int action = f.empty() ? 0 : Number(f[0]);
    // The editor form 3;target;logging becomes name;3;logging;target: 3;Dest;1 for queue Q gives
    // Q;3;1;Dest. A move without a target is rejected.
    if (action == kMoveTo && f.size() >= 3 && !f[1].empty()) {
      queue.management = Join({name.GetStdString(), f[0], f[2], f[1]});
    } else if ((action == kRelease || action == kDelete) && f.size() >= 2) {
      queue.management = Join({name.GetStdString(), f[0], f[1]});
    } else {
      return FALSE;
    }
  }
  if (!profile.IsEmpty()) {
    std::vector<std::wstring> f = Fields(profile);
    f.insert(f.begin(), name.GetStdString());
    queue.profile = Join(f);
  }
  // A new queue always writes an administrator entry and an alert entry, even with no
  // administrators listed.
  queue.hasAdmins = true;
  for (POSITION pos = admins.GetHeadPosition(); pos != nullptr;) {
    const CString& admin = admins.GetNext(pos);
    if (!admin.IsEmpty()) queue.admins.push_back(admin);
  }
  queue.hasAlert = true;
  queue.alertLimit = alertLimit;
  queue.alertFlag = alertFlag ? TRUE : FALSE;
  queue.audit = audit != FALSE;
  // Kept entries left under this name are dropped, so they are not written back beside the new
  // queue's own entries.
  ForgetKept(name);
  m_queues.push_back(queue);
  return TRUE;
}

BOOL CKyrQueuesData::DeleteQueue(const CString& name) {
  for (auto it = m_queues.begin(); it != m_queues.end(); ++it) {
    if (it->name == name) {
      m_queues.erase(it);
      // Kept entries under the name go too, so nothing of the queue is written back. Automation of
      // other queues that moves into it is left to RemoveFromAQMTargetQs.
      ForgetKept(name);
      return TRUE;
    }
  }
  return FALSE;
}

void CKyrQueuesData::RemoveFromAQMTargetQs(const CString& queue, const CString& isolate) {
  for (Queue& other : m_queues) {
    if (other.management.IsEmpty()) continue;
    std::vector<std::wstring> f = Fields(other.management);
    if (f.size() < 4 || Number(f[1]) != kMoveTo || queue != f[3].c_str()) continue;
    // Redirecting into the isolate queue would leave the target unchanged, so the automation and
    // its profile are cleared instead. Otherwise only the target field is rewritten, keeping
    // action and logging.
    if (queue == isolate) {
      Tracer::TraceError(L"CKyrQueuesData: automation of %s removed: it moved into the isolate queue",
                         other.name.GetString());
      other.management.Empty();
      other.profile.Empty();
    } else {
      f[3] = isolate.GetStdString();
      other.management = Join(f);
    }
  }
}

BOOL CKyrQueuesData::AddAdmin(const CString& name, const CString& password, const CString& email,
                              DWORD permissions, BOOL enabled, const CStringList& queues, BOOL messageAdmin) {
  if (name.IsEmpty() || FindAdmin(name) != nullptr) return FALSE;
  Admin admin;
  admin.name = name;
  if (!password.IsEmpty()) {
    // Each administrator gets a fresh key, and the cipher and key are stored as the AdminProfile
    // fields. With no password both stay empty, matching the list form.
    admin.key = amB64Crypto::GenerateEncodedRC2Key();
    admin.cipher = amB64Crypto::EncryptAndB64(password.GetString(), admin.key.GetString());
  }
  admin.email = email;
  admin.permissions = permissions;
  admin.enabled = enabled ? TRUE : FALSE;
  admin.messageAdmin = messageAdmin ? TRUE : FALSE;
  m_admins.push_back(admin);
  // Unknown queue names are skipped, and a queue that already names the administrator does not
  // list it twice.
  for (POSITION pos = queues.GetHeadPosition(); pos != nullptr;) {
    Queue* queue = FindQueue(queues.GetNext(pos));
    if (queue == nullptr) continue;
    queue->hasAdmins = true;
    bool listed = false;
    for (const CString& held : queue->admins) listed = listed || held == name;
    if (!listed) queue->admins.push_back(name);
  }
  return TRUE;
}

BOOL CKyrQueuesData::EnableAdmin(const CString& name, BOOL enabled) {
  Admin* admin = FindAdmin(name);
  if (admin == nullptr) return FALSE;
  admin->enabled = enabled ? TRUE : FALSE;
  return TRUE;
}

BOOL CKyrQueuesData::DeleteAdmin(const CString& name) {
  for (auto it = m_admins.begin(); it != m_admins.end(); ++it) {
    if (it->name != name) continue;
    m_admins.erase(it);
    // std::erase removes every occurrence of the name. Each queue keeps its administrator entry
    // even when it becomes empty.
    for (Queue& queue : m_queues) std::erase(queue.admins, name);
    return TRUE;
  }
  return FALSE;
}

void CKyrQueuesData::GetQueueDataLists(CStringList& isolateQueues, CStringList& queueAdmins,
                                       CStringList& adminProfile, CStringList& queueManagement,
                                       CStringList& queueProfile, CStringList& queueAdminAlerts,
                                       CStringList& auditQueues) const {
  // The array follows ListIndex order, so m_kept[i] goes back to the list it was read from.
  CStringList* lists[kListCount] = {&isolateQueues, &queueAdmins,      &adminProfile, &queueManagement,
                                    &queueProfile,  &queueAdminAlerts, &auditQueues};
  for (CStringList* list : lists) list->RemoveAll();
  for (const Queue& queue : m_queues) {
    // Every queue writes its name and folder, then any extra fields as read.
    std::vector<std::wstring> entry = {queue.name.GetStdString(), queue.path.GetStdString()};
    entry.insert(entry.end(), queue.extra.begin(), queue.extra.end());
    isolateQueues.AddTail(Join(entry));
    if (queue.hasAdmins) {
      std::vector<std::wstring> admins = {queue.name.GetStdString()};
      for (const CString& admin : queue.admins) admins.push_back(admin.GetStdString());
      queueAdmins.AddTail(Join(admins));
    }
    if (!queue.management.IsEmpty()) queueManagement.AddTail(queue.management);
    if (!queue.profile.IsEmpty()) queueProfile.AddTail(queue.profile);
    if (queue.hasAlert) {
      queueAdminAlerts.AddTail(
          Join({queue.name.GetStdString(), Decimal(queue.alertLimit), queue.alertFlag ? L"1" : L"0"}));
    }
    if (queue.audit) auditQueues.AddTail(Join({queue.name.GetStdString()}));
  }
  for (const Admin& admin : m_admins) {
    adminProfile.AddTail(Join({admin.name.GetStdString(), admin.cipher.GetStdString(), admin.key.GetStdString(),
                               admin.email.GetStdString(), Decimal(admin.permissions), admin.enabled ? L"1" : L"0",
                               admin.messageAdmin ? L"1" : L"0"}));
  }
  // Kept entries are appended after those of the known queues and administrators, in the order
  // they were read.
  for (int list = 0; list < kListCount; ++list) {
    for (const CString& entry : m_kept[list]) lists[list]->AddTail(entry);
  }
}

void CKyrQueuesData::ForgetKept(const CString& name) {
  for (int list = 0; list < kListCount; ++list) {
    // AdminProfile entries are keyed by administrator name, not queue name, so they are skipped.
    // Otherwise an administrator sharing a queue's name would lose its kept entry.
    if (list == kProfiles) continue;
    std::erase_if(m_kept[list], [&](const CString& entry) {
      std::vector<std::wstring> f = Fields(entry);
      return !f.empty() && name == f[0].c_str();
    });
  }
}
