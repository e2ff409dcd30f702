// The parameter object of the rules service. Unlike the receive and send objects it keeps the settings
// itself: the data-store node "RulesControlThread" (folders, threads, the TNEF conversion server and its
// enciphered password, corrupted-message handling, the queue and administrator lists), "LocalAdmin" of
// "SMTPSender", and the directory accounts of each "LDAP:<connection>" node. It also keeps the per-queue
// message counts that the console shows as queue status lines (identifiers 9001 upwards), and writes the
// rules section of the configuration report.
//
// The TNEF password is held deciphered. A stored password that does not decipher under the stored key is
// kept as stored (text and key) and written back unchanged until a new password is set, so a damaged key
// never turns into an empty password at the next save; it is traced when read.
//
// Which queues the rules use is read from "RuleQueue" (one "name;n" setting) and "RuleQueues" (entries
// "rule;name;n"), written by the rules editor and never by this object: a queue is in use when the setting
// names it with n = 1 or an entry names it with n other than 0 (names compared ignoring case).
#pragma once

#include <map>
#include <memory>

#include "family/sysconfig/StoredFolders.h"
#include "monitor/CServiceParameters.h"

class CKyrQueuesData;

class CRulesServiceParams : public CServiceParameters {
 public:
  static constexpr int kLogObjects = 5;
  static constexpr const wchar_t* kNode = L"RulesControlThread";

  explicit CRulesServiceParams(UINT type);
  ~CRulesServiceParams() override;

  int ReadLogData(DataManager* pDataManager) override;
  int WriteLogData(DataManager* pDataManager) override;
  int ReadConfigData(DataManager* pDataManager) override;
  int WriteConfigData(DataManager* pDataManager) override;
  void ProcessServiceStatistics(DataStore* pStats) override;
  void InitialiseServiceStatusParams(CServiceStatusList* pList) override;
  void AddStatsData(ServiceStatusList* pList) override;
  CString GetConfigText() override;

  // Queue status lines: one per isolate-queue entry, counts reset to 0. Also empties the directory
  // accounts (see Reset).
  void InitialiseQueueNames(CServiceStatusList* pList);
  // -1 for a queue not in the count map.
  int GetQueueCount(const CString& name) const;
  void SetQueueCount(const CString& name, int count);
  // Forgets the queue counts and the directory account lists (until the configuration is read again).
  void Reset();

  // Entry helpers: the queue name of an entry (text before the first ";") and its further non-empty fields.
  static void GetQueueData(const CString& entry, CString& name, CStringList& fields);
  // The first entry of `list` whose queue name is `name` exactly; null when none.
  static POSITION GetQueuePos(const CStringList& list, const CString& name);
  // The fields of `name`'s entry in `list`; FALSE when there is none.
  static BOOL GetProfileData(const CStringList& list, const CString& name, CStringList& fields);
  // The display text of a queue profile's fields; 0 when they do not parse.
  static int GetProfileStringW(const CStringList& fields, CString& text);

  // Settings.
  const CString& GetInDirectory() const { return m_strInDirectory; }
  void SetInDirectory(const CString& v) { m_strInDirectory = v; }
  const CString& GetOutDirectory() const { return m_strOutDirectory; }
  void SetOutDirectory(const CString& v) { m_strOutDirectory = v; }
  const CString& GetWorkDirectory() const { return m_strWorkDirectory; }
  void SetWorkDirectory(const CString& v) { m_strWorkDirectory = v; }
  int GetRuleCheckerThreads() const { return m_nRuleCheckerThreads; }
  void SetRuleCheckerThreads(int v) { m_nRuleCheckerThreads = v; }
  int GetTNEFConversionThreads() const { return m_nTNEFConversionThreads; }
  void SetTNEFConversionThreads(int v) { m_nTNEFConversionThreads = v; }
  int GetTNEFConversionPort() const { return m_nTNEFConversionPort; }
  void SetTNEFConversionPort(int v) { m_nTNEFConversionPort = v; }
  const CString& GetTNEFUserName() const { return m_strTNEFUserName; }
  void SetTNEFUserName(const CString& v) { m_strTNEFUserName = v; }
  const CString& GetTNEFPassword() const { return m_strTNEFPassword; }
  // A new password (also ends keeping an undecipherable stored one).
  void SetTNEFPassword(const CString& v);
  const CString& GetTNEFConversionServer() const { return m_strTNEFConversionServer; }
  void SetTNEFConversionServer(const CString& v);
  int GetTNEFBypassRules() const { return m_nTNEFBypassRules; }
  const CString& GetTNEFFailedDir() const { return m_strTNEFFailedDir; }
  const CString& GetBadFilesPath() const { return m_strBadFilesPath; }
  void SetBadFilesPath(const CString& v) { m_strBadFilesPath = v; }
  int GetAllowBadFiles() const { return m_nAllowBadFiles; }
  void SetAllowBadFiles(int v) { m_nAllowBadFiles = v; }
  int GetQueueManagementLimit() const { return m_nQueueManagementLimit; }
  const CString& GetThresholdAlert() const { return m_strThresholdAlert; }
  void SetThresholdAlert(const CString& v) { m_strThresholdAlert = v; }
  const CString& GetOstrelBlacklist() const { return m_strOstrelBlacklist; }
  void SetOstrelBlacklist(const CString& v) { m_strOstrelBlacklist = v; }
  const CString& GetLocalAdmin() const { return m_strLocalAdmin; }
  void SetLocalAdmin(const CString& v) { m_strLocalAdmin = v; }
  const CString& GetDelayQueueEntry() const { return m_strDelayQueueEntry; }
  const CString& GetDelayQueueName() const { return m_strDelayQueueName; }
  const CString& GetIsolateQueueEntry() const { return m_strIsolateQueueEntry; }
  const CString& GetIsolateQueueName() const { return m_strIsolateQueueName; }

  // The lists, edited in place by the queue and account pages.
  CStringList& IsolateQueues() { return m_lstIsolateQueues; }
  CStringList& QueueAdmins() { return m_lstQueueAdmins; }
  CStringList& AdminProfile() { return m_lstAdminProfile; }
  CStringList& DisplayOptions() { return m_lstDisplayOptions; }
  CStringList& QueueManagement() { return m_lstQueueManagement; }
  CStringList& QueueProfile() { return m_lstQueueProfile; }
  CStringList& QueueAdminAlerts() { return m_lstQueueAdminAlerts; }
  CStringList& AuditQueues() { return m_lstAuditQueues; }
  CStringList& OstrelQueues() { return m_lstOstrelQueues; }

  // The queue data of one settings dialog, shared by the pages that edit queues and administrators: the
  // first page to ask gets a new object read from the lists, later ones the same object while any page
  // still holds it. The pages write it back into the lists; a dialog cancelled drops it unwritten.
  std::shared_ptr<CKyrQueuesData> ShareQueuesData();

  // Whether a rule files messages into the queue (see above).
  BOOL IsQueueUsedByRule(const CString& queue) const;
  const CString& GetRuleQueue() const { return m_strRuleQueue; }
  const CStringList& GetRuleQueues() const { return m_lstRuleQueues; }

  // Directory accounts by directory connection name; the lists are owned here.
  using AccountMap = std::map<CString, std::unique_ptr<CStringList>>;
  AccountMap& DirectoryAccounts() { return m_mapDirectoryAccounts; }

 private:
  void ReadPassword(const IDataStore* pStore);
  int WritePassword(DataManager* pDataManager);
  void FindSpecialQueues();
  void ReadDirectoryAccounts(const DataManager* pDataManager);
  CString QueueSection() const;
  CString AutomationLine(const CString& entry) const;

  // The folders as stored, for writing back unchanged ones as they were read.
  StoredFolders m_folders;
  CString m_strInDirectory;
  CString m_strOutDirectory;
  CString m_strWorkDirectory;
  int m_nRuleCheckerThreads = 1;
  int m_nTNEFConversionThreads = 4;
  int m_nTNEFConversionPort = 80;
  CString m_strTNEFUserName;
  CString m_strTNEFPassword;
  CString m_strTNEFPwdRCKey;
  // The stored text of a password that did not decipher, written back as it was; empty otherwise.
  CString m_strUndecipheredPassword;
  CString m_strTNEFConversionServer;
  int m_nTNEFBypassRules = 1;
  CString m_strTNEFFailedDir;
  CString m_strBadFilesPath;
  int m_nAllowBadFiles = 0;
  CStringList m_lstIsolateQueues;
  CStringList m_lstQueueAdmins;
  CStringList m_lstAdminProfile;
  CStringList m_lstDisplayOptions;
  CStringList m_lstQueueManagement;
  CStringList m_lstQueueProfile;
  CStringList m_lstQueueAdminAlerts;
  CStringList m_lstAuditQueues;
  CStringList m_lstOstrelQueues;
  int m_nQueueManagementLimit = 60;
  CString m_strThresholdAlert;
  CString m_strOstrelBlacklist;
  CString m_strDelayQueueEntry;
  CString m_strDelayQueueName;
  CString m_strIsolateQueueEntry;
  CString m_strIsolateQueueName;
  CString m_strLocalAdmin;
  AccountMap m_mapDirectoryAccounts;
  std::map<CString, int> m_mapQueueCounts;
  CString m_strRuleQueue;
  CStringList m_lstRuleQueues;
  std::weak_ptr<CKyrQueuesData> m_sharedQueues;
};
