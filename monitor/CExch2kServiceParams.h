// The parameter object of the Exchange variant's delivery service (node "KYRX2KService": the processed-mail
// folder and the SMTP virtual-server port; log objects "KYRX2KLogObject1".."3").
#pragma once

#include "family/sysconfig/StoredFolders.h"
#include "monitor/CServiceParameters.h"

class CExch2kServiceParams : public CServiceParameters {
 public:
  static constexpr int kLogObjects = 3;
  static constexpr const wchar_t* kNode = L"KYRX2KService";

  explicit CExch2kServiceParams(UINT type);
  ~CExch2kServiceParams() override;

  int ReadLogData(DataManager* pDataManager) override;
  int WriteLogData(DataManager* pDataManager) override;
  int ReadConfigData(DataManager* pDataManager) override;
  int WriteConfigData(DataManager* pDataManager) override;
  void ProcessServiceStatistics(DataStore* pStats) override;
  void InitialiseServiceStatusParams(CServiceStatusList* pList) override;
  void AddStatsData(ServiceStatusList* pList) override;
  CString GetConfigText() override;

  const CString& GetOutDirectory() const { return m_strOutDirectory; }
  void SetOutDirectory(const CString& v) { m_strOutDirectory = v; }
  int GetSMTPVSPort() const { return m_nSMTPVSPort; }
  void SetSMTPVSPort(int v) { m_nSMTPVSPort = v; }

 private:
  CString m_strOutDirectory;
  // The folder as stored, for writing it back as it was read while unchanged.
  StoredFolders m_folders;
  int m_nSMTPVSPort = 25;
};
