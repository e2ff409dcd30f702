// What the policy currently holds against one peer IP: its state (none, DoS, DHA), until when, and the
// times of the recent DoS and DHA events that led there. Shared by every connection from that IP, so
// every operation takes the record's own mutex. Event sets keep the last hour only.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>

class IPTrustState {
 public:
  enum State { NONE = 0, DOS = 1, DHA = 2 };
  // Events older than this, counted back from the newest event added, are dropped.
  static constexpr int64_t kEventWindowSeconds = 3600;

  explicit IPTrustState(const std::wstring& ip);
  IPTrustState(const IPTrustState&) = delete;
  IPTrustState& operator=(const IPTrustState&) = delete;

  const std::wstring& getIP() const { return m_ip; }

  State getState() const;
  // A change to NONE forgets both event sets.
  void setState(State state, int64_t expiry);
  int64_t getExpiry() const;
  void setExpiry(int64_t expiry);

  size_t countDoSEvents() const;
  size_t countDHAEvents() const;
  // Adds the events at `now` and drops those earlier than now - kEventWindowSeconds; the count after.
  size_t addDoSEvent(int64_t now);
  size_t addDHAEvents(size_t count, int64_t now);

  // The sweep: a blocked record whose expiry is earlier than `now` goes back to NONE with expiry 0.
  // True when it did.
  bool resetIfExpired(int64_t now);

 private:
  using EventTimes = std::multiset<int64_t>;

  static void prune(EventTimes& events, int64_t now);
  void setStateLocked(State state, int64_t expiry);

  const std::wstring m_ip;
  mutable std::mutex m_mutex;
  State m_state = NONE;
  int64_t m_expiry = 0;  // seconds since 1970
  EventTimes m_dosEvents;
  EventTimes m_dhaEvents;
};
