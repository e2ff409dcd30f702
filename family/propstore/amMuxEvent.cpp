// A wait on several events that reports which one fired.
#include "family/propstore/amMuxEvent.h"

#include "platform/win/Handle.h"

int amMuxEvent::AddEvent(const amSmartPointer<amEvent>& event) {
  // The count limit keeps the handle array within the 64 handles WaitForMultipleObjects accepts; a
  // refused event leaves both vectors unchanged.
  if (!event || !event->IsValid() || GetCount() >= kMaxEvents) return -1;
  m_events.push_back(event);
  // m_handles stays parallel to m_events, so an index the wait returns is also an index into
  // m_events, and each handle stays open while m_events holds its reference.
  m_handles.push_back(event->GetHandle());
  return GetCount() - 1;
}

amEvent* amMuxEvent::GetEvent(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return m_events[static_cast<size_t>(index)].get();
}

void amMuxEvent::RemoveAll() {
  m_handles.clear();
  m_events.clear();
}

int amMuxEvent::Wait(DWORD dwMilliseconds) {
  // An empty list is answered as kFailed without calling the wait at all.
  if (m_handles.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return kFailed;
  }
  const DWORD result =
      WaitForMultipleObjects(static_cast<DWORD>(m_handles.size()), m_handles.data(), FALSE, dwMilliseconds);
  if (result == WAIT_TIMEOUT) return kTimeout;
  // With three handles, WAIT_OBJECT_0 + 2 gives index 2; WAIT_FAILED and the abandoned codes lie
  // above this range and fall through.
  if (result < WAIT_OBJECT_0 + m_handles.size()) return static_cast<int>(result - WAIT_OBJECT_0);
  // Events are never abandoned; anything else is a failure.
  return kFailed;
}
