// The process's trust records behind IPTrustStateManager: a map from IP text to record under one mutex.
// Records are shared with the guards that use them, so clearing the map never leaves a guard holding a
// freed record.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "receivepolicy/IPTrustState.h"

class IPTrustStateManagerImpl {
 public:
  // Process-wide by nature: the records describe peers of the whole process. Never destroyed, so
  // guards that outlive static destruction still find it.
  static IPTrustStateManagerImpl& instance();

  void clear();
  std::shared_ptr<IPTrustState> getIPTrustState(const std::wstring& ip);
  void cleanExpired(int64_t now, std::list<std::wstring>& out);

 private:
  IPTrustStateManagerImpl() = default;

  std::mutex m_mutex;
  std::map<std::wstring, std::shared_ptr<IPTrustState>> m_states;
};
