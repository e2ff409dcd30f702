// Texts of the COM error exception.
#include "platform/com/ComError.h"

#include <cstdio>

#include "platform/com/ComApi.h"

namespace {

// Returns null for codes not listed, and the caller then formats the hex text instead.
const wchar_t* KnownText(HRESULT hr) {
  switch (hr) {
    case E_NOTIMPL: return L"Not implemented";
    case E_NOINTERFACE: return L"No such interface supported";
    case E_POINTER: return L"Invalid pointer";
    case E_ABORT: return L"Operation aborted";
    case E_FAIL: return L"Unspecified error";
    case E_UNEXPECTED: return L"Catastrophic failure";
    case E_ACCESSDENIED: return L"General access denied error";
    case E_HANDLE: return L"Invalid handle";
    case E_OUTOFMEMORY: return L"Not enough memory resources are available to complete this operation.";
    case E_INVALIDARG: return L"The parameter is incorrect.";
    case REGDB_E_CLASSNOTREG: return L"Class not registered";
    case CLASS_E_CLASSNOTAVAILABLE: return L"ClassFactory cannot supply requested class";
    case CLASS_E_NOAGGREGATION: return L"Class does not support aggregation (or class object is remote)";
    case CO_E_NOTINITIALIZED: return L"CoInitialize has not been called.";
    case CO_E_DLLNOTFOUND: return L"DLL for class not found";
    case CO_E_ERRORINDLL: return L"Error in the DLL";
    default: return nullptr;
  }
}

}  // namespace

// The text is built once and cached in the mutable member. Every text it can hold is non-empty, so
// it never changes after the first call, and the returned pointer lasts as long as the exception
// object.
const wchar_t* _com_error::ErrorMessage() const {
  if (m_message.empty()) {
    if (const wchar_t* known = KnownText(m_hr)) {
      m_message = known;
    } else {
      // "Unknown error 0x" plus 8 hex digits is 24 characters, so 40 leaves room for the
      // terminator.
      wchar_t text[40];
      // The cast to uint32_t prints a negative HRESULT as its 8-digit bit pattern; for example, -1
      // prints as FFFFFFFF.
      std::swprintf(text, sizeof(text) / sizeof(text[0]), L"Unknown error 0x%08X", static_cast<uint32_t>(m_hr));
      m_message = text;
    }
  }
  return m_message.c_str();
}

// Thrown by value, so handlers catch _com_error by value or by reference.
void _com_issue_error(HRESULT hr) { throw _com_error(hr); }
