// What the installer checks before it offers a run: that it is the only installer running (the mutex
// "Global\QEL_HOTFIX_SETUP", held until the object goes; run by root it lives in root's own folder of named
// objects, so the service account can neither take it first nor hold it) and that the tools the packages' commands name,
// amreg and amsc, are on the search path; and the replay of changes deferred to this start.
#pragma once

#include <string>
#include <vector>

#include "platform/win/WinTypes.h"

namespace hotfix {

class SingleInstance {
 public:
  SingleInstance();
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;
  // False when another installer holds the mutex already, or it could not be made.
  bool First() const { return m_bFirst; }
  // Whether the mutex was made or opened; false when its folder refused it (not First either then).
  bool Made() const { return m_mutex != nullptr; }
  // Why the start stops when First() is false: another installer, or the line saying why the mutex could
  // not be made (its folder refused, say).
  std::string Refusal() const;

 private:
  HANDLE m_mutex = nullptr;
  bool m_bFirst = false;
  DWORD m_dwError = 0;  // the mutex's creation error; 0 when it was made or opened
};

// Whether an executable file of that name is in one of $PATH's folders.
bool FoundOnPath(const std::string& name);
// The box text of each missing tool, in the order they are looked for (amreg, amsc); none when both are there.
std::vector<std::wstring> MissingToolTexts();
// Carries out the pending-operations file when there is one (logged to Hotfix.log). Returns how many records
// failed. Only for the installer that holds SingleInstance.
int CompletePending();
// After a run that deferred changes: a copy of this program at <root>/bin/hotfix_setup, where the boot unit
// (resources/systemd/hotfix-pending.service) runs it as root, unless one only this user could have made or
// changed is there. Written only when bin/ (and, as root, every folder above it) nobody else may change.
void KeepBootCopy();

}  // namespace hotfix
