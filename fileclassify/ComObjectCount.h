// The reference count every COM object of the classifier carries; the object deletes itself at zero.
#pragma once

#include <atomic>

#include "platform/win/WinTypes.h"

class ComObjectCount {
 public:
  ULONG Add() { return ++m_refs; }
  // The count left; the caller deletes the object when it is 0.
  ULONG Drop() { return --m_refs; }

 private:
  std::atomic<ULONG> m_refs{1};
};
