// The process's connection counts behind ConnectionCountManager: a map from IP text to count and the
// total, both under one mutex.
#pragma once

#include <map>
#include <mutex>
#include <string>

class ConnectionCountManagerImpl {
 public:
  // Process-wide by nature: the counts are of the process's connections. Never destroyed, so guards
  // that outlive static destruction still find it.
  static ConnectionCountManagerImpl& instance();

  unsigned getConnectionCount(const std::wstring& ip) const;
  void addConnection(const std::wstring& ip);
  void removeConnection(const std::wstring& ip);
  unsigned getTotalConnections() const;
  void clear();

 private:
  ConnectionCountManagerImpl() = default;

  mutable std::mutex m_mutex;
  std::map<std::wstring, unsigned> m_counts;
  unsigned m_total = 0;
};
