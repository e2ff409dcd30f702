// CCriticalSection: a recursive lock within the process. The owning thread may take it again and must
// release it as often; a release by another thread is refused instead of corrupting the lock.
#pragma once

#include <memory>

#include "platform/afx/CSyncObject.h"

class CCriticalSection : public CSyncObject {
  DECLARE_DYNAMIC(CCriticalSection)

 public:
  CCriticalSection();
  ~CCriticalSection() override;

  BOOL Lock();
  // With a time-out other than INFINITE the lock gives up after that many milliseconds (0: only tries).
  BOOL Lock(DWORD dwTimeout) override;
  // FALSE when the calling thread does not hold the lock.
  BOOL Unlock() override;

 private:
  struct State;
  std::unique_ptr<State> m_state;
};
