// The base of the parameter objects through which the management console handles one service: its
// configuration and log objects (read from and written to a DataManager), the running service's state,
// statistics and new console log lines (asked for through an HTTPDataManager), the status lines the console
// shows, and the service's part of the configuration report. The console constructs one subclass object per
// service with a type number of its own, and keeps owning it; the settings pages edit it and set its three
// changed flags, from which the settings dialog's builder makes the console's change words.
//
// Log objects are numbered in reading order without gaps: with every node present, number n is the
// service's node n+1. Each remembers the node it came from and is written back to that node, so a node
// missing in the middle neither shifts the later settings onto the wrong node nor is created on writing.
#pragma once

#include <map>

#include "monitor/CConsoleLogData.h"
#include "monitor/CServiceStatistics.h"
#include "monitor/CServiceStatusItem.h"
#include "monitor/ServiceStatusItem.h"
#include "platform/afx/AfxList.h"
#include "platform/afx/AfxMap.h"
#include "platform/afx/CString.h"
#include "platform/win/WinTypes.h"

class CLogInfo;
class CLogInfoList;
class DataManager;
class DataStore;
class HTTPDataManager;
class IDataStore;
class ServerConfig;

using CServiceStatusList = CList<CServiceStatusItem, CServiceStatusItem&>;
using ServiceStatusList = CList<ServiceStatusItem, ServiceStatusItem>;

class CServiceParameters {
 public:
  // The request codes this class sends.
  enum AdminRequestCode { kStatusRequest = 4, kConsoleLogRequest = 41, kStateRequestBase = 33, kStateOfType8 = 91 };

  explicit CServiceParameters(UINT type);
  virtual ~CServiceParameters();
  CServiceParameters(const CServiceParameters&) = delete;
  CServiceParameters& operator=(const CServiceParameters&) = delete;

  // Replaces the log objects from the service's log-object nodes; 1.
  virtual int ReadLogData(DataManager* pDataManager) = 0;
  // Stores "Enable" and "LogMask" of each log object back; 0 when the manager refuses a value.
  virtual int WriteLogData(DataManager* pDataManager) = 0;
  virtual int ReadConfigData(DataManager* pDataManager) = 0;
  // 0 when the manager refuses a value.
  virtual int WriteConfigData(DataManager* pDataManager) = 0;
  // Copies the values of a status answer into the statistics.
  virtual void ProcessServiceStatistics(DataStore* pStats) = 0;
  // Appends the service's status lines.
  virtual void InitialiseServiceStatusParams(CServiceStatusList* pList) = 0;
  // Appends the current values of those lines.
  virtual void AddStatsData(ServiceStatusList* pList) = 0;
  // The service's part of the configuration report.
  virtual CString GetConfigText() = 0;

  // Asks for the service's state (request type+33, or 91 for type 8); 1 and the state kept on success,
  // else 0 and the state unchanged.
  int GetServiceState(HTTPDataManager* pClient);
  // Sends the next request of the polling cycle: statistics, then console log lines (nLogLinesNow asks for
  // the log lines now). Returns the transfer's result; the cycle moves on either way.
  int GetStatusInfo(HTTPDataManager* pClient, int nLogLinesNow);
  // Resets pList and appends a copy of each log object in number order; 1.
  int GetLoggingData(CLogInfoList* pList) const;
  // The log object of that number, or null; owned by this object.
  CLogInfo* GetLogInfo(UINT number) const;
  int GetLogCount() const { return static_cast<int>(m_mapLogInfo.GetCount()); }
  int IsActiveService() const { return m_bActiveService; }

  int GetState() const { return m_nServiceState; }
  UINT GetServiceType() const { return m_nServiceType; }
  const CString& GetDisplayName() const { return m_strDisplayName; }
  CServiceStatistics& GetStatistics() { return m_Statistics; }
  const CServiceStatistics& GetStatistics() const { return m_Statistics; }
  CConsoleLogData& GetConsoleLog() { return m_ConsoleLog; }
  int GetRequestPhase() const { return m_nRequestPhase; }

  // The changed flags: configuration (set by a page's apply), log settings (set when a log object's value
  // changes) and a third one that the builder clears after the dialog.
  int GetConfigChanged() const { return m_bConfigChanged; }
  void SetConfigChanged(int changed) { m_bConfigChanged = changed; }
  int GetLogChanged() const { return m_bLogChanged; }
  void SetLogChanged(int changed) { m_bLogChanged = changed; }
  int GetThirdChanged() const { return m_bThirdChanged; }
  void SetThirdChanged(int changed) { m_bThirdChanged = changed; }

 protected:
  // Deletes every log object.
  void ResetLoggingInfo();
  void SetServiceState(int state) { m_nServiceState = state; }
  // A log object from the store's "Enable", "LogMask" and "LogName" (defaults 0, 0, empty), kept under the
  // next number (the count already held); nothing for a null store. `node` is where it is written back.
  void AddLoggingData(UINT number, IDataStore* pStore, LPCWSTR node = L"");
  // The console user's threshold for a status line (registry value named by the identifier), or the default.
  int GetThresholdValue(int id, int defaultValue) const;

  // Reads "<prefix>1" .. "<prefix><count>" in order; 1.
  int ReadLogNodes(const DataManager* pDataManager, LPCWSTR prefix, int count);
  // Writes "Enable" and "LogMask" of every log object to its node; 0 when the manager refuses a value.
  int WriteLogNodes(DataManager* pDataManager) const;
  // Stores a configuration object; 0 (traced, naming `what`) when the manager refuses it.
  static int WriteServerConfig(const ServerConfig& config, DataManager* pDataManager, LPCWSTR what);

  // A formatted report line (printf rules, "%s" a wide text), and one in FormatMessage inserts ("%1!d!").
  template <class... Args>
  static CString Line(LPCWSTR format, const Args&... args) {
    CString line;
    line.Format(format, args...);
    return line;
  }
  template <class... Args>
  static CString MessageLine(LPCWSTR format, const Args&... args) {
    CString line;
    line.FormatMessage(format, args...);
    return line;
  }
  static LPCWSTR EnabledText(bool enabled) { return enabled ? L"Enabled" : L"Disabled"; }
  // Report lines that say whether something is on: the format holds one "%s" for "Enabled"/"Disabled".
  static CString SwitchLine(LPCWSTR format, bool enabled);
  // "...\tEnabled\r\n" of log object `number` by its enable flag; empty when there is no such object.
  CString LogSwitchLine(UINT number, LPCWSTR format) const;
  // "\r\n<title>\r\n" and the rule line.
  static CString ReportHeading(LPCWSTR title);

  // Status-line helpers: a described line; a line's current value.
  static void AddLine(CServiceStatusList* pList, LPCWSTR label, int id, int kind, int group,
                      int threshold = CServiceStatusItem::kNoThreshold, int code1 = 0, int code2 = 0);
  static void AddValue(ServiceStatusList* pList, int id, int form, int kind, LPCWSTR text = L"", int value = 0);
  int LineID(int number) const { return static_cast<int>(m_nServiceType) * 100 + number; }

  CString m_strDisplayName;

 private:
  int m_nServiceState = 0;
  CMap<UINT, UINT, CLogInfo*, CLogInfo*> m_mapLogInfo;
  std::map<UINT, CString> m_mapLogNode;
  CServiceStatistics m_Statistics;
  CConsoleLogData m_ConsoleLog;
  UINT m_nServiceType;
  int m_nRequestPhase = 0;
  int m_bActiveService = 1;
  int m_bConfigChanged = 0;
  int m_bLogChanged = 0;
  int m_bThirdChanged = 0;
};
