// RAII holder of one BSTR.
#include "platform/com/BstrPtr.h"

#include <new>

namespace amcom {

// Sizing from text.size() rather than the terminator keeps embedded nulls. A null result becomes
// std::bad_alloc, so a constructed holder never holds null from this constructor.
BstrPtr::BstrPtr(const std::wstring& text) : m_bstr(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {
  if (m_bstr == nullptr) throw std::bad_alloc();
}

BstrPtr& BstrPtr::operator=(BstrPtr&& other) noexcept {
  if (this != &other) {
    // The self-move check stops the held string from being freed and then adopted again.
    SysFreeString(m_bstr);
    m_bstr = other.release();
  }
  return *this;
}

BSTR* BstrPtr::out() {
  // Frees the current string first, so it does not leak when the callee writes a new one through
  // the pointer.
  SysFreeString(m_bstr);
  m_bstr = nullptr;
  return &m_bstr;
}

BSTR BstrPtr::release() {
  BSTR held = m_bstr;
  m_bstr = nullptr;
  return held;
}

std::wstring BstrPtr::str() const {
  if (m_bstr == nullptr) return std::wstring();
  // The length comes from the prefix, not wcslen, so embedded nulls stay in the result.
  return std::wstring(m_bstr, SysStringLen(m_bstr));
}

}  // namespace amcom
