// A named event shared by every process of the installation: one process posts it, another waits for it or
// asks IsPosted. With bCreate the event is made when no process holds it yet (its state then starts as
// given); without, only an existing event is opened and the object is invalid when there is none.
#pragma once

#include <string>

#include "family/propstore/amEvent.h"

class amSharedEvent : public amEvent {
 public:
  explicit amSharedEvent(LPCWSTR lpszName, BOOL bCreate = TRUE, BOOL bManualReset = TRUE, BOOL bInitialState = FALSE);

  const std::wstring& GetName() const { return m_strName; }
  // TRUE when bCreate found the event already made by another holder.
  BOOL AlreadyExisted() const { return m_bExisted ? TRUE : FALSE; }

 private:
  struct Opened {
    HANDLE handle;
    bool existed;
  };
  static Opened OpenOrCreate(LPCWSTR lpszName, BOOL bCreate, BOOL bManualReset, BOOL bInitialState);
  amSharedEvent(LPCWSTR lpszName, Opened opened);

  std::wstring m_strName;
  bool m_bExisted;
};
