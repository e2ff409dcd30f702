// The process-wide failed-address list.
#include "receiveservice/service/amReceiveServeFailedIP_List.h"

#include <mutex>

#include "platform/win/CodePage.h"

// The single instance starts empty.
amReceiveServeFailedIP_List::amReceiveServeFailedIP_List() { Clear(); }

amReceiveServeFailedIP_List::~amReceiveServeFailedIP_List() = default;

amReceiveServeFailedIP_List& amReceiveServeFailedIP_List::Instance() {
  // A function-local static, built on first use; C++ makes its initialization thread-safe.
  static amReceiveServeFailedIP_List list;
  return list;
}

void amReceiveServeFailedIP_List::Clear() {
  std::unique_lock lock(m_Lock);
  m_Map.clear();
}

void amReceiveServeFailedIP_List::Add(const std::string& ip) {
  // The text is converted before the lock is taken, so the lock covers only the map work. All four
  // methods convert the same way, so their keys agree.
  std::wstring key = amwin::NarrowToWide(ip);
  std::unique_lock lock(m_Lock);
  // The value is never used, so the map acts as a set. Adding the same address twice still leaves
  // one entry.
  m_Map[key] = nullptr;
}

void amReceiveServeFailedIP_List::Remove(const std::string& ip) {
  std::wstring key = amwin::NarrowToWide(ip);
  std::unique_lock lock(m_Lock);
  m_Map.erase(key);
}

bool amReceiveServeFailedIP_List::Contains(const std::string& ip) const {
  std::wstring key = amwin::NarrowToWide(ip);
  // Readers share the lock, while Add, Remove and Clear take it exclusively.
  std::shared_lock lock(m_Lock);
  return m_Map.count(key) != 0;
}

size_t amReceiveServeFailedIP_List::GetCount() const {
  std::shared_lock lock(m_Lock);
  return m_Map.size();
}
