// A wait on several events at once (at most 64) that tells which one fired. The wait holds a reference to
// each event it was given.
#pragma once

#include <vector>

#include "family/propstore/amEvent.h"
#include "family/propstore/amSmartPointer.h"

class amMuxEvent {
 public:
  static constexpr int kTimeout = -1;
  static constexpr int kFailed = -2;
  static constexpr int kMaxEvents = 64;

  amMuxEvent() = default;
  amMuxEvent(const amMuxEvent&) = delete;
  amMuxEvent& operator=(const amMuxEvent&) = delete;

  // The index of the new entry; -1 for a null or invalid event or when the wait is full.
  int AddEvent(const amSmartPointer<amEvent>& event);
  int GetCount() const { return static_cast<int>(m_events.size()); }
  // The event at `index`, or null.
  amEvent* GetEvent(int index) const;
  void RemoveAll();

  // Waits up to dwMilliseconds (or INFINITE) for any of the events: the index of the one that fired (the
  // lowest when several have), kTimeout, or kFailed (nothing to wait for, or the wait failed; see
  // GetLastError). A fired auto-reset event is reset by the wait.
  int Wait(DWORD dwMilliseconds);

 private:
  std::vector<amSmartPointer<amEvent>> m_events;
  std::vector<HANDLE> m_handles;
};
