// The recipient cache's dump thread; see amLDAPCacheDumpThread.h.
#include "receiveservice/directory/amLDAPCacheDumpThread.h"

#include <unistd.h>

#include <climits>

#include "family/qelplatform/Tracer.h"
#include "platform/win/Handle.h"
#include "platform/win/NamedSync.h"
#include "platform/win/Utf8.h"
#include "receiveservice/directory/amLDAPManager.h"

std::wstring amLDAPCacheDumpThread::ProgramBaseName() {
  char path[PATH_MAX] = {0};
  // readlink does not add a terminator, so the name is built from the returned length. One byte is
  // held back from the buffer.
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  // When readlink fails, the fixed name "ORDARCV" is used instead.
  std::string name = length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string("ORDARCV");
  const size_t slash = name.rfind('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const size_t dot = name.rfind('.');
  // The last extension is cut off only when the dot is not the first character, so a name such as
  // ".x" stays whole.
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return amwin::FromUtf8(name);
}

// The dump event is a named, auto-reset event so another process can open it by name and signal
// it. The stop event is unnamed and private to this object.
amLDAPCacheDumpThread::amLDAPCacheDumpThread()
    : m_strEventName(L"amDumpLDAPCache_" + ProgramBaseName()),
      m_hDumpEvent(CreateEventW(nullptr, FALSE, FALSE, m_strEventName.c_str())),
      m_hStopEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
  if (m_hDumpEvent == nullptr) Tracer::TraceError(L"The event %s could not be created\n", m_strEventName.c_str());
}

amLDAPCacheDumpThread::~amLDAPCacheDumpThread() {
  // The private stop event is signalled before Stop so that Run's wait returns and the thread can
  // end.
  if (m_hStopEvent != nullptr) SetEvent(m_hStopEvent);
  Stop();
  if (m_hDumpEvent != nullptr) CloseHandle(m_hDumpEvent);
  if (m_hStopEvent != nullptr) CloseHandle(m_hStopEvent);
}

DWORD amLDAPCacheDumpThread::Run() {
  OnThreadStart();
  // If either event could not be created, the thread ends at once with 1 and never waits.
  if (m_hDumpEvent == nullptr || m_hStopEvent == nullptr) return 1;
  const HANDLE events[3] = {m_hDumpEvent, m_hStopEvent, GetStopHandle()};
  for (;;) {
    const DWORD which = WaitForMultipleObjects(3, events, FALSE, INFINITE);
    // Only the dump event (index 0) leads to a dump. The private stop event, the base class's stop
    // handle and a failed wait all end the thread with 0. Because the event is auto-reset, each
    // signal produces one dump.
    if (which != WAIT_OBJECT_0) return 0;
    amLDAPManager::GetInstance()->DumpCache();
  }
}
