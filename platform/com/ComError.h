// The exception that COM wrappers raise for a failing HRESULT, thrown and caught by value.
#pragma once

#include <string>

#include "platform/win/WinTypes.h"

class _com_error {
 public:
  explicit _com_error(HRESULT hr) : m_hr(hr) {}

  HRESULT Error() const { return m_hr; }
  // A short English text: the known COM and Windows codes by name and meaning, otherwise
  // "Unknown error 0x%08X".
  const wchar_t* ErrorMessage() const;

 private:
  HRESULT m_hr;
  mutable std::wstring m_message;
};

// Throws _com_error(hr).
[[noreturn]] void _com_issue_error(HRESULT hr);
