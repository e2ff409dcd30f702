// The service frame: start and stop reporting, the configuration data source, the service log objects,
// opening the two SMTP listeners with retries, and waiting for the stop event.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "family/qel_system/CNTService.h"

class CLogThread;
class amReceiveServiceControlThread;

class CFerrinSvc : public CNTService {
 public:
  CFerrinSvc(LPCTSTR lpServiceName, LPCTSTR lpDisplayName);
  ~CFerrinSvc() override;

  void Run(DWORD argc, LPTSTR* argv) override;
  void Stop() override;
  void Shutdown() override;
  void OnReloadConfiguration() override;

  amReceiveServiceControlThread* GetControlThread() const { return m_pControlThread; }

 protected:
  // One listener's retry loop; `tls` picks the implicit-TLS listener.
  void OpenListenerWithRetries(bool tls);
  // Waits on the stop event; true when it was set.
  bool WaitForStop(std::chrono::milliseconds wait);
  void SetStopEvent();

  std::wstring m_strDataSource;
  std::wstring m_strLogObjectPrefix;
  std::mutex m_StopMutex;
  std::condition_variable m_StopCondition;
  bool m_bStopEvent;
  bool m_bStopEventCreated;
  CLogThread* m_pLogThread;
  amReceiveServiceControlThread* m_pControlThread;
  std::mutex m_CriticalSection;
  std::wstring m_strServiceName;
  // Between listener retries (a minute unless the registry says otherwise).
  std::chrono::milliseconds m_RetryWait;
  // The exit code reported when Run ends: 0 unless the service stopped itself for a failure.
  DWORD m_dwStopError = 0;
};
