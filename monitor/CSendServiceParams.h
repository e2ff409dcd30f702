// The parameter object of the send service: its SendServiceConfig for the send pages, the three send log
// objects ("SendLogObject1".."3"), the send statistics and status lines, and the send section of the
// configuration report.
//
// The smart hosts that rules send to are read from the list "RuleSmartHosts" of "SMTPSender", written by
// the rules editor and never by this object.
#pragma once

#include "family/sysconfig/SendServiceConfig.h"
#include "monitor/CServiceParameters.h"

class CSendServiceParams : public CServiceParameters {
 public:
  static constexpr int kLogObjects = 3;

  explicit CSendServiceParams(UINT type);
  ~CSendServiceParams() override;

  int ReadLogData(DataManager* pDataManager) override;
  int WriteLogData(DataManager* pDataManager) override;
  int ReadConfigData(DataManager* pDataManager) override;
  int WriteConfigData(DataManager* pDataManager) override;
  void ProcessServiceStatistics(DataStore* pStats) override;
  void InitialiseServiceStatusParams(CServiceStatusList* pList) override;
  void AddStatsData(ServiceStatusList* pList) override;
  CString GetConfigText() override;

  SendServiceConfig& getConfig() { return m_Config; }
  const SendServiceConfig& getConfig() const { return m_Config; }

  // The local host's canonical name; "Unknown System" when it cannot be had.
  static CString GetLocalHostName();

  // Whether a rule sends to the smart host (names compared ignoring case).
  BOOL IsSmartHostUsedByRule(const CString& name) const;
  const CStringList& GetRuleSmartHosts() const { return m_lstRuleSmartHosts; }

 private:
  SendServiceConfig m_Config;
  CStringList m_lstRuleSmartHosts;
};
