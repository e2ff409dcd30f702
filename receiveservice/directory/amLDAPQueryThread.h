// The full-load thread of the recipient cache: on each refresh request it loads every address of the
// directory and installs them as the "all" scheme, or, when that fails, an empty on-query scheme.
#pragma once

#include <condition_variable>
#include <mutex>

#include "family/qel_system/CBaseThread.h"

class amLDAPManager;

class amLDAPQueryThread : public CBaseThread {
 public:
  explicit amLDAPQueryThread(amLDAPManager* manager);
  ~amLDAPQueryThread() override;

  void RequestRefresh();
  // Asks the thread to end after its current load and waits for it.
  void StopAndWait();

 protected:
  DWORD Run() override;

 private:
  amLDAPManager* m_pManager;
  std::mutex m_Mutex;
  std::condition_variable m_Wake;
  bool m_bRefresh = false;
  bool m_bStop = false;
};
