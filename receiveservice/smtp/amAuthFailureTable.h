// The failed AUTH exchanges of each peer address over all sessions, so that a client guessing passwords is
// slowed down however many sessions it opens or reconnects: once an address has failed `limit` times
// within a window of kWindowSeconds (counted from its first failure), every AUTH from it is refused until
// that window has passed. Process-wide by nature: every session of every listener shares one table. It holds
// at most kMaxAddresses addresses: when full, expired ones go first, then the one whose window is oldest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

class amAuthFailureTable {
 public:
  static constexpr int64_t kWindowSeconds = 600;
  static constexpr size_t kMaxAddresses = 4096;

  static amAuthFailureTable& Instance();
  virtual ~amAuthFailureTable();
  amAuthFailureTable(const amAuthFailureTable&) = delete;
  amAuthFailureTable& operator=(const amAuthFailureTable&) = delete;

  // Whether an AUTH from `address` at `now` (seconds of a steady clock) is refused; a refusal is counted,
  // and `firstRefusal` tells whether it is the first one of the address's window.
  bool Refuse(const std::wstring& address, int limit, int64_t now, bool& firstRefusal);
  // One failed exchange from `address` at `now`.
  void AddFailure(const std::wstring& address, int64_t now);
  // Failures and refusals counted for `address` in its current window (0 when it has none).
  int GetCount(const std::wstring& address, int64_t now);
  size_t GetAddressCount();
  void Clear();

  // Seconds of the steady clock, the `now` of the service.
  static int64_t Now();

 private:
  struct Entry {
    int64_t windowStart = 0;
    int failures = 0;
    int refusals = 0;
  };

  amAuthFailureTable();
  // The entry of `address` when its window is still open; an expired one is removed. Under the lock.
  Entry* FindOpen(const std::wstring& address, int64_t now);
  // Makes room for one more address. Under the lock.
  void MakeRoom(int64_t now);

  std::mutex m_Lock;
  std::unordered_map<std::wstring, Entry> m_Entries;
};
