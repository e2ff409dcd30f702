// The process's per-IP trust records. A small handle made on the stack where needed; every handle works
// on the one IPTrustStateManagerImpl.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "receivepolicy/IPTrustState.h"

class IPTrustStateManager {
 public:
  IPTrustStateManager() = default;
  virtual ~IPTrustStateManager();

  // Forgets every record; guards that hold one keep it alive until they let it go.
  virtual void clear();
  // The IP's record, created with state NONE on first use.
  virtual std::shared_ptr<IPTrustState> getIPTrustState(const std::wstring& ip);
  // Resets every blocked record whose expiry is earlier than `now` and appends its IP to `out`.
  virtual void cleanExpired(int64_t now, std::list<std::wstring>& out);
};
