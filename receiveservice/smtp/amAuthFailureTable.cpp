// The AUTH failures of each peer address; see the header.
#include "receiveservice/smtp/amAuthFailureTable.h"

#include <chrono>
#include <iterator>

amAuthFailureTable& amAuthFailureTable::Instance() {
  static amAuthFailureTable table;
  return table;
}

amAuthFailureTable::amAuthFailureTable() = default;
amAuthFailureTable::~amAuthFailureTable() = default;

int64_t amAuthFailureTable::Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

amAuthFailureTable::Entry* amAuthFailureTable::FindOpen(const std::wstring& address, int64_t now) {
  auto found = m_Entries.find(address);
  if (found == m_Entries.end()) return nullptr;
  if (now - found->second.windowStart >= kWindowSeconds) {
    m_Entries.erase(found);
    return nullptr;
  }
  return &found->second;
}

bool amAuthFailureTable::Refuse(const std::wstring& address, int limit, int64_t now, bool& firstRefusal) {
  firstRefusal = false;
  std::lock_guard<std::mutex> lock(m_Lock);
  Entry* entry = FindOpen(address, now);
  if (entry == nullptr || entry->failures < limit) return false;
  ++entry->refusals;
  firstRefusal = entry->refusals == 1;
  return true;
}

void amAuthFailureTable::AddFailure(const std::wstring& address, int64_t now) {
  std::lock_guard<std::mutex> lock(m_Lock);
  Entry* entry = FindOpen(address, now);
  if (entry == nullptr) {
    if (m_Entries.size() >= kMaxAddresses) MakeRoom(now);
    entry = &m_Entries[address];
    entry->windowStart = now;
  }
  ++entry->failures;
}

void amAuthFailureTable::MakeRoom(int64_t now) {
  for (auto it = m_Entries.begin(); it != m_Entries.end();) {
    it = now - it->second.windowStart >= kWindowSeconds ? m_Entries.erase(it) : std::next(it);
  }
  if (m_Entries.size() < kMaxAddresses) return;
  auto oldest = m_Entries.begin();
  for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it) {
    if (it->second.windowStart < oldest->second.windowStart) oldest = it;
  }
  m_Entries.erase(oldest);
}

int amAuthFailureTable::GetCount(const std::wstring& address, int64_t now) {
  std::lock_guard<std::mutex> lock(m_Lock);
  const Entry* entry = FindOpen(address, now);
  return entry == nullptr ? 0 : entry->failures + entry->refusals;
}

size_t amAuthFailureTable::GetAddressCount() {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Entries.size();
}

void amAuthFailureTable::Clear() {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Entries.clear();
}
