// Reading the rules service's queue and administrator lists.
#include "family/kyr/CKyrQueuesData.h"

#include <cwchar>

#include "family/bytebuf/amB64Crypto.h"
#include "family/qelplatform/Tracer.h"
#include "family/sysconfig/ItemCodec.h"

namespace {

std::vector<std::wstring> Fields(const CString& entry) { return sysconfig::SplitFields(entry.GetStdString()); }

int Number(const std::wstring& text) { return static_cast<int>(std::wcstol(text.c_str(), nullptr, 10)); }

template <class Visit>
void EachEntry(const CStringList& list, size_t minFields, const wchar_t* what, Visit visit) {
  for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) {
    const CString& entry = list.GetNext(pos);
    std::vector<std::wstring> fields = Fields(entry);
    if (fields.size() < minFields || fields[0].empty()) {
      Tracer::TraceError(L"CKyrQueuesData: %s entry skipped: %s", what, entry.GetString());
      continue;
    }
    visit(entry, fields);
  }
}

}  // namespace

CKyrQueuesData::CKyrQueuesData() = default;

CKyrQueuesData::~CKyrQueuesData() = default;

void CKyrQueuesData::Initialise(const CStringList& isolateQueues, const CStringList& queueAdmins,
                                const CStringList& adminProfile, const CStringList& queueManagement,
                                const CStringList& queueProfile, const CStringList& queueAdminAlerts,
                                const CStringList& auditQueues) {
  m_queues.clear();
  m_admins.clear();
  EachEntry(isolateQueues, 1, L"queue", [&](const CString&, const std::vector<std::wstring>& f) {
    if (FindQueue(f[0].c_str()) != nullptr) return;
    Queue queue;
    queue.name = f[0];
    if (f.size() > 1) queue.path = f[1];
    m_queues.push_back(queue);
  });
  EachEntry(queueAdmins, 1, L"queue administrators", [&](const CString&, const std::vector<std::wstring>& f) {
    Queue* queue = FindQueue(f[0].c_str());
    if (queue == nullptr || queue->hasAdmins) return;
    queue->hasAdmins = true;
    for (size_t i = 1; i < f.size(); ++i) {
      if (!f[i].empty()) queue->admins.emplace_back(f[i]);
    }
  });
  EachEntry(adminProfile, 7, L"administrator", [&](const CString&, const std::vector<std::wstring>& f) {
    if (FindAdmin(f[0].c_str()) != nullptr) return;
    Admin admin;
    admin.name = f[0];
    admin.cipher = f[1];
    admin.key = f[2];
    admin.email = f[3];
    admin.permissions = static_cast<DWORD>(std::wcstoul(f[4].c_str(), nullptr, 10));
    admin.enabled = Number(f[5]) != 0;
    admin.messageAdmin = Number(f[6]) != 0;
    m_admins.push_back(admin);
  });
  EachEntry(queueManagement, 3, L"queue management", [&](const CString& entry, const std::vector<std::wstring>& f) {
    Queue* queue = FindQueue(f[0].c_str());
    if (queue != nullptr && queue->management.IsEmpty()) queue->management = entry;
  });
  EachEntry(queueProfile, 2, L"queue profile", [&](const CString& entry, const std::vector<std::wstring>& f) {
    Queue* queue = FindQueue(f[0].c_str());
    if (queue != nullptr && queue->profile.IsEmpty()) queue->profile = entry;
  });
  EachEntry(queueAdminAlerts, 3, L"queue alert", [&](const CString&, const std::vector<std::wstring>& f) {
    Queue* queue = FindQueue(f[0].c_str());
    if (queue == nullptr || queue->hasAlert) return;
    queue->hasAlert = true;
    queue->alertLimit = Number(f[1]);
    queue->alertFlag = Number(f[2]) != 0;
  });
  EachEntry(auditQueues, 1, L"audit queue", [&](const CString&, const std::vector<std::wstring>& f) {
    Queue* queue = FindQueue(f[0].c_str());
    if (queue != nullptr) queue->audit = true;
  });
}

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
  for (const Admin& admin : m_admins) {
    if (admin.name == name) return &admin;
  }
  return nullptr;
}
