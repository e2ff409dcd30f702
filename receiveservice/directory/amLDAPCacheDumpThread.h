// Writes the recipient cache to the trace whenever another process signals the named event
// "amDumpLDAPCache_<program name>" (see the amsignal tool). Lives as long as the control thread.
#pragma once

#include <string>

#include "family/qel_system/CBaseThread.h"
#include "platform/win/WinTypes.h"

class amLDAPCacheDumpThread : public CBaseThread {
 public:
  amLDAPCacheDumpThread();
  // Stops the thread and waits for it.
  ~amLDAPCacheDumpThread() override;

  const std::wstring& GetEventName() const { return m_strEventName; }
  // The program's base name ("ORDARCV" for /opt/amgate/bin/ORDARCV).
  static std::wstring ProgramBaseName();

 protected:
  DWORD Run() override;
  // Called once when the thread starts.
  virtual void OnThreadStart() {}

 private:
  std::wstring m_strEventName;
  HANDLE m_hDumpEvent;
  HANDLE m_hStopEvent;
};
