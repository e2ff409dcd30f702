// The process-wide list of failed peer addresses; the daily timer empties it. Process-wide by nature: one
// list serves every listener and the timer.
#pragma once

#include <map>
#include <shared_mutex>
#include <string>

class amReceiveServeFailedIP_List {
 public:
  virtual ~amReceiveServeFailedIP_List();
  static amReceiveServeFailedIP_List& Instance();

  void Clear();
  // `ip` is 8-bit text in the system code page.
  void Add(const std::string& ip);
  void Remove(const std::string& ip);
  bool Contains(const std::string& ip) const;
  size_t GetCount() const;

 private:
  amReceiveServeFailedIP_List();

  mutable std::shared_mutex m_Lock;
  std::map<std::wstring, void*> m_Map;
};
