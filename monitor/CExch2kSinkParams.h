// The parameter object of the Exchange variant's event sink that receives mail (node "KYRX2KSink": three
// logging switches and the received-mail folder; log objects "EventSinkLogObject1".."4"). The sink reports
// no state of its own: its service line always says so.
#pragma once

#include "family/sysconfig/StoredFolders.h"
#include "monitor/CServiceParameters.h"

class CExch2kSinkParams : public CServiceParameters {
 public:
  static constexpr int kLogObjects = 4;
  static constexpr const wchar_t* kNode = L"KYRX2KSink";

  explicit CExch2kSinkParams(UINT type);
  ~CExch2kSinkParams() override;

  int ReadLogData(DataManager* pDataManager) override;
  int WriteLogData(DataManager* pDataManager) override;
  int ReadConfigData(DataManager* pDataManager) override;
  int WriteConfigData(DataManager* pDataManager) override;
  void ProcessServiceStatistics(DataStore* pStats) override;
  void InitialiseServiceStatusParams(CServiceStatusList* pList) override;
  void AddStatsData(ServiceStatusList* pList) override;
  CString GetConfigText() override;

  int GetSinkLogInternal() const { return m_nSinkLogInternal; }
  void SetSinkLogInternal(int v) { m_nSinkLogInternal = v; }
  int GetSinkLogInbound() const { return m_nSinkLogInbound; }
  void SetSinkLogInbound(int v) { m_nSinkLogInbound = v; }
  int GetSinkLogOutbound() const { return m_nSinkLogOutbound; }
  void SetSinkLogOutbound(int v) { m_nSinkLogOutbound = v; }
  const CString& GetInDirectory() const { return m_strInDirectory; }
  void SetInDirectory(const CString& v) { m_strInDirectory = v; }

 private:
  int m_nSinkLogInternal = 0;
  int m_nSinkLogInbound = 1;
  int m_nSinkLogOutbound = 1;
  CString m_strInDirectory;
  // The folder as stored, for writing it back as it was read while unchanged.
  StoredFolders m_folders;
};
