// How many connections each peer IP, and all IPs together, hold open in this process. A small handle
// made on the stack where needed; every handle works on the one ConnectionCountManagerImpl.
#pragma once

#include <string>

class ConnectionCountManager {
 public:
  ConnectionCountManager() = default;
  virtual ~ConnectionCountManager();

  // 0 for an IP without connections.
  virtual unsigned getConnectionCount(const std::wstring& ip) const;
  virtual void addConnection(const std::wstring& ip);
  // An IP never added changes nothing.
  virtual void removeConnection(const std::wstring& ip);
  virtual unsigned getTotalConnections() const;
  virtual void clear();
};
