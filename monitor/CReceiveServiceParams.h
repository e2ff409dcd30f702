// The parameter object of the SMTP receive service: its ReceiveServiceConfig for the receive pages, the
// names of the directory connections, the five receive log objects ("ReceiveLogObject1".."5"), the receive
// statistics and status lines, and the receive section of the configuration report.
#pragma once

#include "family/sysconfig/ReceiveServiceConfig.h"
#include "monitor/CServiceParameters.h"

class CReceiveServiceParams : public CServiceParameters {
 public:
  static constexpr int kLogObjects = 5;

  explicit CReceiveServiceParams(UINT type);
  ~CReceiveServiceParams() override;

  int ReadLogData(DataManager* pDataManager) override;
  // Stores the whole configuration first (the receive pages keep log-related settings in it), then the
  // log objects.
  int WriteLogData(DataManager* pDataManager) override;
  // The configuration; then, when "LDAPConnections" exists, the connection names of its "Moniker".
  int ReadConfigData(DataManager* pDataManager) override;
  int WriteConfigData(DataManager* pDataManager) override;
  void ProcessServiceStatistics(DataStore* pStats) override;
  void InitialiseServiceStatusParams(CServiceStatusList* pList) override;
  void AddStatsData(ServiceStatusList* pList) override;
  CString GetConfigText() override;

  ReceiveServiceConfig& getConfig() { return m_Config; }
  const ReceiveServiceConfig& getConfig() const { return m_Config; }
  const CStringList& GetLDAPConnectionNames() const { return m_lstLDAPConnections; }

  // The network form of a path on a remote drive. Linux mounts network folders into the one tree, so
  // every path is its own network form: result = path, 1.
  static int ConvertToUNCPath(const CString& path, CString& result);

 private:
  CString ReverseDNSLine() const;

  ReceiveServiceConfig m_Config;
  CStringList m_lstLDAPConnections;
};
