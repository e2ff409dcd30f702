// Owns one BSTR and frees it with SysFreeString; the usual way to hold an out-parameter BSTR.
#pragma once

#include <string>

#include "platform/com/Bstr.h"

namespace amcom {

class BstrPtr {
 public:
  BstrPtr() = default;
  // Allocates a copy; throws std::bad_alloc when the allocation fails.
  explicit BstrPtr(const std::wstring& text);
  ~BstrPtr() { SysFreeString(m_bstr); }
  BstrPtr(const BstrPtr&) = delete;
  BstrPtr& operator=(const BstrPtr&) = delete;
  BstrPtr(BstrPtr&& other) noexcept : m_bstr(other.release()) {}
  BstrPtr& operator=(BstrPtr&& other) noexcept;

  BSTR get() const { return m_bstr; }
  // Frees the held string and gives the address to pass as an out parameter.
  BSTR* out();
  BSTR release();
  // The text, embedded nulls included; empty for null.
  std::wstring str() const;

 private:
  BSTR m_bstr = nullptr;
};

}  // namespace amcom
