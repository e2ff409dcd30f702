// A named event shared between processes.
#include "family/propstore/amSharedEvent.h"

#include "platform/win/Handle.h"

amSharedEvent::amSharedEvent(LPCWSTR lpszName, BOOL bCreate, BOOL bManualReset, BOOL bInitialState)
    : amSharedEvent(lpszName, OpenOrCreate(lpszName, bCreate, bManualReset, bInitialState)) {}

amSharedEvent::amSharedEvent(LPCWSTR lpszName, Opened opened)
    : amEvent(opened.handle, AdoptTag{}),
      m_strName(lpszName != nullptr ? lpszName : L""),
      m_bExisted(opened.existed) {}

amSharedEvent::Opened amSharedEvent::OpenOrCreate(LPCWSTR lpszName, BOOL bCreate, BOOL bManualReset,
                                                  BOOL bInitialState) {
  // An unnamed object would not be shared: refuse it rather than hand out a private event.
  if (lpszName == nullptr || *lpszName == L'\0') {
    SetLastError(ERROR_INVALID_NAME);
    return {nullptr, false};
  }
  if (!bCreate) return {OpenEventW(EVENT_ALL_ACCESS, FALSE, lpszName), false};
  HANDLE handle = CreateEventW(nullptr, bManualReset, bInitialState, lpszName);
  return {handle, handle != nullptr && GetLastError() == ERROR_ALREADY_EXISTS};
}
