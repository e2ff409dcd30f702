// The rules service's parameter object: settings of "RulesControlThread", queue counts, status lines and
// the rules section of the report.
#include "monitor/CRulesServiceParams.h"

#include <cwchar>
#include <initializer_list>
#include <utility>

#include "Common/Gui/GuiResources.h"
#include "family/bytebuf/amB64Crypto.h"
#include "family/kyr/CKyrQueuesData.h"
#include "family/propstore/DataManager.h"
#include "family/propstore/DataStore.h"
#include "family/qelplatform/Tracer.h"
#include "monitor/DataStoreReaders.h"

namespace {

// Group for the rules status lines; the per-queue lines added by InitialiseQueueNames use group 1
// instead.
constexpr int kGroup = 2;
// Queue line ids start here and rise by one per entry of m_lstIsolateQueues in list order, both in
// InitialiseQueueNames and in AddStatsData, so a queue keeps its id while the list is unchanged.
constexpr int kFirstQueueLine = 9001;

// A list key paired with the single entry it gets when the key is absent; nullptr leaves that list
// empty.
struct ListKey {
  const wchar_t* key;
  const wchar_t* defaultEntry;
};

// Every list of the node, in member order, with the entry an absent list gets.
const ListKey kLists[] = {
    {L"IsolateQueues", nullptr},    {L"QueueAdmins", nullptr},
    {L"AdminProfile", nullptr},     {L"DisplayOptions", nullptr},
    {L"QueueManagement", L"Delay;1;0;"}, {L"QueueProfile", L"Delay;2;2;00:00;07:00;0;"},
    {L"QueueAdminAlerts", nullptr}, {L"AuditQueues", nullptr},
    {L"OstrelQueues", nullptr},
};

// The queue name is the text before the first ';', or the whole entry when it has none:
// "Delay;1;0;" gives "Delay".
CString QueueName(const CString& entry) {
  int separator = entry.Find(L';');
  return separator < 0 ? entry : entry.Left(separator);
}

// Trims a copy, leaving the argument unchanged.
CString Trimmed(const CString& text) {
  CString copy(text);
  copy.Trim();
  return copy;
}

// True only for a non-empty run of ASCII digits; signs, spaces and empty text give false, so
// wcstol afterwards sees a plain decimal.
bool IsNumber(const CString& text) {
  if (text.IsEmpty()) return false;
  for (int i = 0; i < text.GetLength(); ++i) {
    if (text[i] < L'0' || text[i] > L'9') return false;
  }
  return true;
}

// Copies the list head to tail, so profile fields can be indexed by position.
std::vector<CString> ToVector(const CStringList& list) {
  std::vector<CString> out;
  for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) out.push_back(list.GetNext(pos));
  return out;
}

}  // namespace

CRulesServiceParams::CRulesServiceParams(UINT type) : CServiceParameters(type) {
  // Resource string 1499 becomes the label of the rules service line.
  m_strDisplayName = LoadResString(1499);
}

CRulesServiceParams::~CRulesServiceParams() = default;

int CRulesServiceParams::ReadLogData(DataManager* pDataManager) {
  return ReadLogNodes(pDataManager, L"RulesLogObject", kLogObjects);
}

// Unlike the receive service, only the log nodes are written; the configuration is not stored
// first.
int CRulesServiceParams::WriteLogData(DataManager* pDataManager) { return WriteLogNodes(pDataManager); }

int CRulesServiceParams::ReadConfigData(DataManager* pDataManager) {
  IDataStore* node = nullptr;
  // When the node is absent, every member read from it keeps its previous value.
  if (pDataManager != nullptr && pDataManager->GetDataStore(kNode, node)) {
    // Each folder read also records its stored form in m_folders, so StoredPath in WriteConfigData
    // can write an unchanged folder back exactly as it was read.
    ReadDataStorePath(node, L"InDirectory", m_strInDirectory, L"", m_folders);
    ReadDataStorePath(node, L"OutDirectory", m_strOutDirectory, L"", m_folders);
    ReadDataStorePath(node, L"WorkDirectory", m_strWorkDirectory, L"", m_folders);
    ReadDataStoreInt(node, L"RuleCheckerThreads", m_nRuleCheckerThreads, 1);
    ReadDataStoreInt(node, L"TNEFConversionThreads", m_nTNEFConversionThreads, 4);
    ReadDataStoreInt(node, L"TNEFConversionPort", m_nTNEFConversionPort, 80);
    ReadDataStoreString(node, L"TNEFUserName", m_strTNEFUserName, L"");
    // Deciphers the stored password with its key; see ReadPassword for what happens when that
    // fails.
    ReadPassword(node);
    CString server;
    ReadDataStoreString(node, L"TNEFConversionServer", server, L"");
    // The server name is trimmed here, in its setter and again on write, so surrounding spaces
    // never reach the member or the store.
    m_strTNEFConversionServer = Trimmed(server);
    ReadDataStoreInt(node, L"TNEFBypassRules", m_nTNEFBypassRules, 1);
    ReadDataStorePath(node, L"TNEFFailedDir", m_strTNEFFailedDir, L"", m_folders);
    ReadDataStorePath(node, L"BadFilesPath", m_strBadFilesPath, L"", m_folders);
    ReadDataStoreInt(node, L"AllowBadFiles", m_nAllowBadFiles, 0);
    // This array must follow kLists entry by entry, because index i pairs each key with its
    // member.
    CStringList* lists[] = {&m_lstIsolateQueues,  &m_lstQueueAdmins, &m_lstAdminProfile,
                            &m_lstDisplayOptions, &m_lstQueueManagement, &m_lstQueueProfile,
                            &m_lstQueueAdminAlerts, &m_lstAuditQueues, &m_lstOstrelQueues};
    for (size_t i = 0; i < std::size(kLists); ++i) {
      lists[i]->RemoveAll();
      // An absent key gets the default entry, while a key that is present but empty leaves the
      // list empty; e.g. no "QueueManagement" gives the single entry "Delay;1;0;".
      if (node->GetDataType(kLists[i].key) == IDataStoreData::dtNone) {
        if (kLists[i].defaultEntry != nullptr) lists[i]->AddTail(kLists[i].defaultEntry);
      } else {
        ReadDataStoreStringList(node, kLists[i].key, *lists[i]);
      }
    }
    ReadDataStoreInt(node, L"QueueManagementLimit", m_nQueueManagementLimit, 60);
    ReadDataStoreString(node, L"ThresholdAlert", m_strThresholdAlert, L"");
    ReadDataStoreString(node, L"OstrelBlacklist", m_strOstrelBlacklist, L"");
    ReadDataStoreString(node, L"RuleQueue", m_strRuleQueue, L"");
    m_lstRuleQueues.RemoveAll();
    ReadDataStoreStringList(node, L"RuleQueues", m_lstRuleQueues);
    // The delay and isolate entries are worked out again from the freshly read isolate list.
    FindSpecialQueues();
  }
  IDataStore* sender = nullptr;
  if (pDataManager != nullptr && pDataManager->GetDataStore(L"SMTPSender", sender)) {
    ReadDataStoreString(sender, L"LocalAdmin", m_strLocalAdmin, L"");
    // The sender's "SendSMTPPath" is used only when the rules node gave no OutDirectory; the extra
    // "OutDirectory" argument matches the key WriteConfigData passes to StoredPath for this
    // member.
    if (m_strOutDirectory.IsEmpty()) {
      ReadDataStorePath(sender, L"SendSMTPPath", m_strOutDirectory, L"", m_folders, L"OutDirectory");
    }
  }
  // Directory accounts are read even when the rules node is absent.
  ReadDirectoryAccounts(pDataManager);
  return 1;
}

void CRulesServiceParams::ReadPassword(const IDataStore* pStore) {
  CString stored;
  ReadDataStoreString(pStore, L"TNEFPassword", stored, L"");
  ReadDataStoreString(pStore, L"TNEFPwdRCKey", m_strTNEFPwdRCKey, L"");
  m_strTNEFPassword.Empty();
  m_strUndecipheredPassword.Empty();
  // With no stored password both password members stay empty, and the key stays as read.
  if (stored.IsEmpty()) return;
  std::wstring plain;
  // On success only the plain text is kept; the undeciphered copy stays empty.
  if (amB64Crypto::B64AndDecrypt(stored, m_strTNEFPwdRCKey, plain)) {
    m_strTNEFPassword = plain;
    return;
  }
  // Kept as stored, so that saving does not turn it into an empty password.
  m_strUndecipheredPassword = stored;
  Tracer::TraceError(L"The stored TNEF conversion password does not decipher with its key; it is kept as stored");
}

// Entries containing "Delay;" or "Isolate;" set the special queues; a later match overwrites an
// earlier one, so the last entry wins. Mid drops six or eight characters from the front:
// "Delay;Q1" gives "Q1".
void CRulesServiceParams::FindSpecialQueues() {
  m_strDelayQueueEntry.Empty();
  m_strDelayQueueName.Empty();
  m_strIsolateQueueEntry.Empty();
  m_strIsolateQueueName.Empty();
  for (POSITION pos = m_lstIsolateQueues.GetHeadPosition(); pos != nullptr;) {
    const CString& entry = m_lstIsolateQueues.GetNext(pos);
    // "Delay;" is tested first, so an entry that contains both markers counts as the delay queue.
    if (entry.Find(L"Delay;") >= 0) {
      m_strDelayQueueEntry = entry;
      m_strDelayQueueName = entry.Mid(6);
    } else if (entry.Find(L"Isolate;") >= 0) {
      m_strIsolateQueueEntry = entry;
      m_strIsolateQueueName = entry.Mid(8);
    }
  }
}

void CRulesServiceParams::ReadDirectoryAccounts(const DataManager* pDataManager) {
  IDataStore* connections = nullptr;
  // Without "LDAPConnections" the map is left as it was; otherwise it is rebuilt from scratch.
  if (pDataManager == nullptr || !pDataManager->GetDataStore(L"LDAPConnections", connections)) return;
  m_mapDirectoryAccounts.clear();
  CStringList names;
  ReadDataStoreStringList(connections, L"Moniker", names);
  for (POSITION pos = names.GetHeadPosition(); pos != nullptr;) {
    const CString& name = names.GetNext(pos);
    IDataStore* node = nullptr;
    // A name with no "LDAP:<name>" node is skipped and gets no map entry.
    if (!pDataManager->GetDataStore(CString(L"LDAP:") + name, node)) continue;
    auto accounts = std::make_unique<CStringList>();
    ReadDataStoreStringList(node, L"LDAPAccounts", *accounts);
    // Assigning over an existing name frees the previous list through its unique_ptr.
    m_mapDirectoryAccounts[name] = std::move(accounts);
  }
}

int CRulesServiceParams::WriteConfigData(DataManager* pDataManager) {
  if (pDataManager == nullptr) return 0;
  bool ok = true;
  // Each helper tests ok first, so after the first failed update no further update is attempted
  // and the method returns 0.
  auto text = [&](const wchar_t* key, const CString& value) { ok = ok && pDataManager->UpdateData(kNode, key, value); };
  auto number = [&](const wchar_t* key, int value) { ok = ok && pDataManager->UpdateData(kNode, key, value); };
  // Writes StoredPath's form of the folder, so a folder unchanged since it was read goes back in
  // its stored form.
  auto folder = [&](const wchar_t* key, const CString& value) { text(key, StoredPath(m_folders, key, value)); };
  auto list = [&](const wchar_t* key, const CStringList& value) {
    ok = ok && pDataManager->UpdateData(kNode, key, value);
  };
  folder(L"InDirectory", m_strInDirectory);
  folder(L"WorkDirectory", m_strWorkDirectory);
  folder(L"OutDirectory", m_strOutDirectory);
  list(L"IsolateQueues", m_lstIsolateQueues);
  list(L"QueueAdmins", m_lstQueueAdmins);
  list(L"AdminProfile", m_lstAdminProfile);
  // Each directory's accounts go to its own "LDAP:<name>" node, not to kNode.
  for (const auto& [name, accounts] : m_mapDirectoryAccounts) {
    ok = ok && pDataManager->UpdateData(CString(L"LDAP:") + name, L"LDAPAccounts", *accounts);
  }
  list(L"DisplayOptions", m_lstDisplayOptions);
  number(L"RuleCheckerThreads", m_nRuleCheckerThreads);
  number(L"TNEFConversionThreads", m_nTNEFConversionThreads);
  number(L"TNEFConversionPort", m_nTNEFConversionPort);
  text(L"TNEFUserName", m_strTNEFUserName);
  ok = ok && WritePassword(pDataManager);
  text(L"TNEFConversionServer", Trimmed(m_strTNEFConversionServer));
  // LocalAdmin goes to the "SMTPSender" node, where ReadConfigData reads it from.
  ok = ok && pDataManager->UpdateData(L"SMTPSender", L"LocalAdmin", m_strLocalAdmin);
  folder(L"BadFilesPath", m_strBadFilesPath);
  number(L"AllowBadFiles", m_nAllowBadFiles);
  list(L"QueueManagement", m_lstQueueManagement);
  list(L"QueueProfile", m_lstQueueProfile);
  list(L"QueueAdminAlerts", m_lstQueueAdminAlerts);
  text(L"ThresholdAlert", m_strThresholdAlert);
  list(L"AuditQueues", m_lstAuditQueues);
  list(L"OstrelQueues", m_lstOstrelQueues);
  text(L"OstrelBlacklist", m_strOstrelBlacklist);
  if (!ok) Tracer::TraceError(L"Cannot store the rules configuration");
  return ok ? 1 : 0;
}

// An undeciphered password read from the store takes precedence and is written back unchanged;
// otherwise a non-empty password is enciphered; with neither, an empty string is stored.
int CRulesServiceParams::WritePassword(DataManager* pDataManager) {
  CString stored;
  if (!m_strUndecipheredPassword.IsEmpty()) {
    stored = m_strUndecipheredPassword;
  } else if (!m_strTNEFPassword.IsEmpty()) {
    // A key is made only when there is a password to encipher and no key yet; it is stored below
    // together with the password.
    if (m_strTNEFPwdRCKey.IsEmpty()) m_strTNEFPwdRCKey = amB64Crypto::GenerateEncodedRC2Key();
    stored = amB64Crypto::EncryptAndB64(m_strTNEFPassword, m_strTNEFPwdRCKey);
    if (stored.IsEmpty()) {
      Tracer::TraceError(L"The TNEF conversion password cannot be enciphered");
      return 0;
    }
  }
  // The key is written before the password, and a failure there returns 0 without writing the
  // password.
  if (!m_strTNEFPwdRCKey.IsEmpty() && !pDataManager->UpdateData(kNode, L"TNEFPwdRCKey", m_strTNEFPwdRCKey)) return 0;
  return pDataManager->UpdateData(kNode, L"TNEFPassword", stored) ? 1 : 0;
}

void CRulesServiceParams::SetTNEFPassword(const CString& v) {
  // A new password replaces the undeciphered one, so WritePassword enciphers the new password
  // instead of writing back the old stored text.
  if (!m_strUndecipheredPassword.IsEmpty()) {
    // The old key did not work; the new password gets a new one.
    m_strUndecipheredPassword.Empty();
    m_strTNEFPwdRCKey.Empty();
  }
  m_strTNEFPassword = v;
}

void CRulesServiceParams::SetTNEFConversionServer(const CString& v) { m_strTNEFConversionServer = Trimmed(v); }

void CRulesServiceParams::ProcessServiceStatistics(DataStore* pStats) {
  CServiceStatistics& s = GetStatistics();
  // Every key in this table is read as an integer with 0 as its default into the statistics member
  // it points to.
  const std::pair<const wchar_t*, int*> values[] = {
      {L"ActiveThreads", &s.m_nActiveThreads}, {L"TotalAllowed", &s.m_nTotalAllowed},
      {L"TotalAllowed60", &s.m_nTotalAllowed60}, {L"TotalDiscarded", &s.m_nTotalDiscarded},
      {L"TotalDiscarded60", &s.m_nTotalDiscarded60}, {L"TotalIsolated", &s.m_nTotalIsolated},
      {L"TotalIsolated60", &s.m_nTotalIsolated60}, {L"TotalDelayed", &s.m_nTotalDelayed},
      {L"TotalDelayed60", &s.m_nTotalDelayed60}, {L"TotalMsgs", &s.m_nTotalMsgs},
      {L"TotalMsgs60", &s.m_nTotalMsgs60}, {L"CurrentDelayed", &s.m_nCurrentDelayed},
      {L"CurrentIsolated", &s.m_nCurrentIsolated}, {L"EnabledRules", &s.m_nEnabledRules},
      {L"TotalPending", &s.m_nTotalPending}, {L"Paused", &s.m_nPaused}};
  for (const auto& [key, out] : values) ReadDataStoreInt(pStats, key, *out, 0);
  ReadDataStoreString(pStats, L"UpTime", s.m_strUpTime, L"");
}

namespace {

// One rules status line: the number given to LineID, or -1 for a spacer; its label and kind; and
// the counter member it shows, or nullptr.
struct RulesLine {
  int number;
  const wchar_t* label;
  int kind;
  int CServiceStatistics::*value;
};

// Both InitialiseServiceStatusParams and AddStatsData walk this table, which keeps their ids in
// step. Kind 8 marks headings, -1 entries are spacers of kind 9, and the uptime line is the one
// entry of another kind without a member, so it gets text.
const RulesLine kRulesLines[] = {
    {1, L"Uptime: ", 2, nullptr},
    {2, L"Enabled Rules: ", 7, &CServiceStatistics::m_nEnabledRules},
    {3, L"Messages Pending: ", 1, &CServiceStatistics::m_nTotalPending},
    {4, L"Statistics (Total)", 8, nullptr},
    {5, L"Messages: ", 1, &CServiceStatistics::m_nTotalMsgs},
    {6, L"Isolated: ", 3, &CServiceStatistics::m_nTotalIsolated},
    {7, L"Delayed: ", 4, &CServiceStatistics::m_nTotalDelayed},
    {8, L"Discarded: ", 5, &CServiceStatistics::m_nTotalDiscarded},
    {-1, L"", 9, nullptr},
    {9, L"Statistics (Last Hour)", 8, nullptr},
    {10, L"Messages: ", 1, &CServiceStatistics::m_nTotalMsgs60},
    {11, L"Isolated: ", 3, &CServiceStatistics::m_nTotalIsolated60},
    {12, L"Delayed: ", 4, &CServiceStatistics::m_nTotalDelayed60},
    {13, L"Discarded: ", 5, &CServiceStatistics::m_nTotalDiscarded60},
    {-1, L"", 9, nullptr},
};

}  // namespace

void CRulesServiceParams::InitialiseServiceStatusParams(CServiceStatusList* pList) {
  if (pList == nullptr) return;
  AddLine(pList, m_strDisplayName, static_cast<int>(GetServiceType()), 0, kGroup,
          CServiceStatusItem::kNoThreshold, 0, 4);
  for (const RulesLine& line : kRulesLines) {
    // Every spacer gets the same id, -1.
    const int id = line.number < 0 ? -1 : LineID(line.number);
    // Only "Messages Pending" (number 3) gets a threshold, from GetThresholdValue(id, 100); every
    // other line has none.
    const int threshold = line.number == 3 ? GetThresholdValue(id, 100) : CServiceStatusItem::kNoThreshold;
    AddLine(pList, line.label, id, line.kind, kGroup, threshold);
  }
}

void CRulesServiceParams::AddStatsData(ServiceStatusList* pList) {
  if (pList == nullptr) return;
  const CServiceStatistics& s = GetStatistics();
  const bool running = GetState() == 1;
  // The service line shows 3 when the service is not running, otherwise 1 when paused and 0 when
  // not.
  AddValue(pList, static_cast<int>(GetServiceType()), ServiceStatusItem::kServiceLine, 0, L"",
           running ? (s.m_nPaused != 0 ? 1 : 0) : 3);
  for (const RulesLine& line : kRulesLines) {
    // Spacers get no value.
    if (line.number < 0) continue;
    const int id = LineID(line.number);
    // While stopped, every numbered line gets an empty text value, which blanks it; headings
    // always get one.
    if (!running || line.kind == 8) {
      AddValue(pList, id, ServiceStatusItem::kText, line.kind);
    } else if (line.value == nullptr) {
      AddValue(pList, id, ServiceStatusItem::kText, line.kind, s.m_strUpTime);
    } else {
      AddValue(pList, id, ServiceStatusItem::kInteger, line.kind, L"", s.*line.value);
    }
  }
  // Only queues present in m_mapQueueCounts get a value, but the id still advances past a missing
  // one, so each queue keeps the id InitialiseQueueNames gave it.
  int id = kFirstQueueLine;
  for (POSITION pos = m_lstIsolateQueues.GetHeadPosition(); pos != nullptr; ++id) {
    auto found = m_mapQueueCounts.find(QueueName(m_lstIsolateQueues.GetNext(pos)));
    if (found != m_mapQueueCounts.end()) AddValue(pList, id, ServiceStatusItem::kInteger, 6, L"", found->second);
  }
}

void CRulesServiceParams::InitialiseQueueNames(CServiceStatusList* pList) {
  // Reset also clears the directory accounts, so a WriteConfigData after this writes no "LDAP:"
  // nodes until ReadConfigData runs again.
  Reset();
  int id = kFirstQueueLine;
  for (POSITION pos = m_lstIsolateQueues.GetHeadPosition(); pos != nullptr; ++id) {
    const CString name = QueueName(m_lstIsolateQueues.GetNext(pos));
    // With a null pList the counts are still reset to 0, but no status lines are added.
    if (pList != nullptr) AddLine(pList, name + L" ", id, 6, 1, GetThresholdValue(id, 100));
    m_mapQueueCounts[name] = 0;
  }
}

int CRulesServiceParams::GetQueueCount(const CString& name) const {
  auto found = m_mapQueueCounts.find(name);
  // -1 marks an unknown queue, which keeps it apart from a real count of 0 set by
  // InitialiseQueueNames.
  return found == m_mapQueueCounts.end() ? -1 : found->second;
}

// Adds the queue when it is not yet in the map.
void CRulesServiceParams::SetQueueCount(const CString& name, int count) { m_mapQueueCounts[name] = count; }

void CRulesServiceParams::Reset() {
  m_mapQueueCounts.clear();
  m_mapDirectoryAccounts.clear();
}

// Splits "name;f1;f2;...": the name is the text before the first ';' and the non-empty fields
// follow, so "Q;1;;2;" gives "Q" with "1" and "2". An entry without ';' is all name and gives no
// fields.
void CRulesServiceParams::GetQueueData(const CString& entry, CString& name, CStringList& fields) {
  fields.RemoveAll();
  int start = entry.Find(L';');
  name = start < 0 ? entry : entry.Left(start);
  while (start >= 0) {
    int next = entry.Find(L';', start + 1);
    CString field = next < 0 ? entry.Mid(start + 1) : entry.Mid(start + 1, next - start - 1);
    if (!field.IsEmpty()) fields.AddTail(field);
    start = next;
  }
}

// Returns the position of the first entry whose queue name equals name exactly (case-sensitive),
// or nullptr; the position is valid only for list.
POSITION CRulesServiceParams::GetQueuePos(const CStringList& list, const CString& name) {
  for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) {
    POSITION here = pos;
    if (QueueName(list.GetNext(pos)) == name) return here;
  }
  return nullptr;
}

// The entry's own name is discarded; only its fields are passed back.
BOOL CRulesServiceParams::GetProfileData(const CStringList& list, const CString& name, CStringList& fields) {
  POSITION pos = GetQueuePos(list, name);
  if (pos == nullptr) return FALSE;
  CString queue;
  GetQueueData(list.GetAt(pos), queue, fields);
  return TRUE;
}

// Returns 0 for a malformed profile and 1 otherwise. Type "1","2","3","30" gives "Delay for 2 Days
// 3 Hours 30 Minutes"; the default "2","2","00:00","07:00","0" gives "At Time 00:00, 07:00,
// Administrator Not Notified". Any other type returns 1 with empty text.
int CRulesServiceParams::GetProfileStringW(const CStringList& fields, CString& text) {
  text.Empty();
  std::vector<CString> f = ToVector(fields);
  if (f.empty()) return 0;
  if (f[0] == L"1") {
    if (f.size() < 4) return 0;
    text = MessageLine(L"Delay for %1 Days %2 Hours %3 Minutes", f[1].GetString(), f[2].GetString(), f[3].GetString());
    return 1;
  }
  if (f[0] != L"2") return 1;
  // IsNumber runs before wcstol, so only plain digits are converted; a count below 1 is rejected.
  if (f.size() < 2 || !IsNumber(f[1]) || std::wcstol(f[1], nullptr, 10) < 1) return 0;
  const size_t count = static_cast<size_t>(std::wcstol(f[1], nullptr, 10));
  // Needs the type, the count, that many times and the notify flag: 3 + count fields.
  if (f.size() < 3 + count) return 0;
  CString times;
  for (size_t i = 0; i < count; ++i) {
    const CString& time = f[2 + i];
    // Every time field must contain ':'; a field without one rejects the whole profile.
    if (time.Find(L':') < 0) return 0;
    times += (i == 0 ? L"" : L", ") + time;
  }
  const CString notify = f[2 + count] == L"1" ? L", Notify Administrator" : L", Administrator Not Notified";
  text = MessageLine(L"At Time %1%2", times.GetString(), notify.GetString());
  return 1;
}

CString CRulesServiceParams::GetConfigText() {
  CString text = ReportHeading(L"Rules Service Parameters");
  text += Line(L"Rules Pickup:\t\t\t%s \r\n", m_strInDirectory);
  text += Line(L"Processed Mail:\t\t\t%s \r\n", m_strOutDirectory);
  text += Line(L"Work Directory:\t\t\t%s \r\n", m_strWorkDirectory);
  text += LogSwitchLine(2, L"System Log:\t\t\t%s\r\n");
  text += LogSwitchLine(4, L"Real-time console log:\t\t%s\r\n");
  text += Line(L"Rule processing threads:\t%d\r\n", m_nRuleCheckerThreads);
  // The four TNEF lines appear only when a user name is set, with their formats taken from
  // resources 61548 to 61551.
  if (!m_strTNEFUserName.IsEmpty()) {
    text += Line(LoadResString(61548), m_nTNEFConversionThreads);
    text += Line(LoadResString(61549), m_nTNEFConversionPort);
    text += Line(LoadResString(61550), m_strTNEFConversionServer);
    text += Line(LoadResString(61551), m_strTNEFUserName);
  }
  text += Line(L"Local Administrator:\t\t%s\r\n", m_strLocalAdmin);
  // 1 moves corrupted messages, 2 copies them and sends them on, and any other value just sends
  // them.
  switch (m_nAllowBadFiles) {
    case 1:
      text += Line(L"Action taken for corrupted messages:\tMove to folder %s\r\n", m_strBadFilesPath);
      break;
    case 2:
      text += Line(L"Action taken for corrupted messages:\tCopy to folder (%s) and send corrupted message\r\n",
                   m_strBadFilesPath);
      break;
    default:
      text += L"Action taken for corrupted messages:\tSend corrupted messages\r\n";
  }
  // The queue and admin details come first, then one automation line per QueueManagement entry.
  text += QueueSection();
  for (POSITION pos = m_lstQueueManagement.GetHeadPosition(); pos != nullptr;) {
    text += AutomationLine(m_lstQueueManagement.GetNext(pos));
  }
  return text;
}

CString CRulesServiceParams::QueueSection() const {
  // Builds a fresh CKyrQueuesData from the current lists on each call, apart from the shared copy
  // handed out by ShareQueuesData.
  CKyrQueuesData queues;
  queues.Initialise(m_lstIsolateQueues, m_lstQueueAdmins, m_lstAdminProfile, m_lstQueueManagement, m_lstQueueProfile,
                    m_lstQueueAdminAlerts, m_lstAuditQueues);
  CString text;
  CStringList names;
  queues.GetQueueNames(names);
  for (POSITION pos = names.GetHeadPosition(); pos != nullptr;) {
    const CString& name = names.GetNext(pos);
    text += MessageLine(L"Queue Details:\t\t\t%1, %2\r\n", name.GetString(), queues.GetQueuePath(name).GetString());
    text += Line(L"Queue Admins:\t\t\t%s", name);
    CStringList admins;
    queues.GetQueueAdmins(name, admins);
    // A queue with no admins gets a fixed note, and the loop below then adds nothing.
    if (admins.IsEmpty()) text += L", No Users Configured";
    for (POSITION a = admins.GetHeadPosition(); a != nullptr;) {
      const CString& admin = admins.GetNext(a);
      text += L", ";
      // The CKyrQueuesData::kAllUsers entry is printed as "All Users".
      text += admin == CKyrQueuesData::kAllUsers ? CString(L"All Users") : admin;
    }
    text += L"\r\n";
  }
  CStringList adminNames;
  queues.GetAdminNames(adminNames);
  for (POSITION pos = adminNames.GetHeadPosition(); pos != nullptr;) {
    const CString& name = adminNames.GetNext(pos);
    CString password, email;
    DWORD permissions = 0;
    BOOL enabled = FALSE, messageAdmin = FALSE;
    queues.GetAdminData(name, password, email, permissions, enabled, messageAdmin);
    // The permissions are printed as a decimal number through the %3!d! insert.
    text += MessageLine(enabled ? L"User Details:\t\t\t%1, %2, %3!d!, Enabled\r\n"
                                : L"User Details:\t\t\t%1, %2, %3!d!, Disabled\r\n",
                        name.GetString(), email.GetString(), static_cast<int>(permissions));
  }
  return text;
}

// An entry reads "queue;action;logging;target": 1 releases, 2 deletes, 3 moves to the third field.
// The default "Delay;1;0;" gives Release with logging disabled, plus the "Delay" profile taken
// from QueueProfile.
CString CRulesServiceParams::AutomationLine(const CString& entry) const {
  CString queue;
  CStringList fields;
  GetQueueData(entry, queue, fields);
  std::vector<CString> f = ToVector(fields);
  CString action;
  size_t logging = 1;
  if (f.size() >= 2 && f[0] == L"1") {
    action = L"Release";
  } else if (f.size() >= 2 && f[0] == L"2") {
    action = L"Delete";
  } else if (f.size() >= 3 && f[0] == L"3") {
    action = MessageLine(L"Move To %1", f[2].GetString());
  }
  CStringList profileFields;
  CString profile;
  // An empty action short-circuits before f[logging] is read, so f holds at least two fields when
  // it is indexed; any failed check yields the single error line that names the queue.
  if (action.IsEmpty() || !IsNumber(f[logging]) || !GetProfileData(m_lstQueueProfile, queue, profileFields) ||
      !GetProfileStringW(profileFields, profile)) {
    return Line(L"Queue Automation:\t\t%s, ERROR: Self Managed Queue config data is corrupted\r\n", queue);
  }
  return MessageLine(L"Queue Automation:\t\t%1, %2, %3, %4\r\n", queue.GetString(), action.GetString(),
                     profile.GetString(), f[logging] == L"1" ? L"Logging Enabled" : L"Logging Disabled");
}

// While any caller still holds the shared object, later calls get that same object; once all have
// released it, the weak_ptr expires and the next call rebuilds it from the current lists. Changes
// to the lists do not reach a copy that is still held.
std::shared_ptr<CKyrQueuesData> CRulesServiceParams::ShareQueuesData() {
  std::shared_ptr<CKyrQueuesData> shared = m_sharedQueues.lock();
  if (shared == nullptr) {
    shared = std::make_shared<CKyrQueuesData>();
    shared->Initialise(m_lstIsolateQueues, m_lstQueueAdmins, m_lstAdminProfile, m_lstQueueManagement,
                       m_lstQueueProfile, m_lstQueueAdminAlerts, m_lstAuditQueues);
    m_sharedQueues = shared;
  }
  return shared;
}

// A queue is used when m_strRuleQueue is "name;1", or when any RuleQueues entry "x;name;n" has a
// non-zero n; names are compared without case. "Q1;2" does not count, "r;Q1;2" does.
BOOL CRulesServiceParams::IsQueueUsedByRule(const CString& queue) const {
  auto named = [&](const CString& name, const CString& n, bool single) {
    const long value = std::wcstol(n, nullptr, 10);
    return name.CompareNoCase(queue) == 0 && (single ? value == 1 : value != 0);
  };
  const int split = m_strRuleQueue.Find(L';');
  // split > 0 requires a non-empty name before the ';'.
  if (split > 0 && named(m_strRuleQueue.Left(split), m_strRuleQueue.Mid(split + 1), true)) return TRUE;
  for (POSITION pos = m_lstRuleQueues.GetHeadPosition(); pos != nullptr;) {
    const CString& entry = m_lstRuleQueues.GetNext(pos);
    const int first = entry.Find(L';');
    const int second = first < 0 ? -1 : entry.Find(L';', first + 1);
    // Entries with fewer than two ';' are skipped; their first field is never looked at.
    if (second < 0) continue;
    if (named(entry.Mid(first + 1, second - first - 1), entry.Mid(second + 1), false)) return TRUE;
  }
  return FALSE;
}
