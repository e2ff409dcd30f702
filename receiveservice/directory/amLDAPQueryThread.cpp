// The recipient cache's full-load thread; see amLDAPQueryThread.h.
#include "receiveservice/directory/amLDAPQueryThread.h"

#include "receiveservice/directory/amLDAPManager.h"

amLDAPQueryThread::amLDAPQueryThread(amLDAPManager* manager) : m_pManager(manager) {}

amLDAPQueryThread::~amLDAPQueryThread() { StopAndWait(); }

// The flag is a bool, so requests made during a load or before the thread wakes merge into one
// further load.
void amLDAPQueryThread::RequestRefresh() {
  std::lock_guard lock(m_Mutex);
  m_bRefresh = true;
  m_Wake.notify_one();
}

void amLDAPQueryThread::StopAndWait() {
  {
    std::lock_guard lock(m_Mutex);
    m_bStop = true;
    m_Wake.notify_one();
  }
  Stop();
}

DWORD amLDAPQueryThread::Run() {
  for (;;) {
    {
      std::unique_lock lock(m_Mutex);
      // The predicate also covers a stop or request made before the wait began, and spurious
      // wakeups.
      m_Wake.wait(lock, [this] { return m_bStop || m_bRefresh; });
      if (m_bStop) return 0;
      m_bRefresh = false;
    }
    // The load runs without the lock, so RequestRefresh and StopAndWait never wait on the
    // directory.
    m_pManager->FullLoad();
  }
}
