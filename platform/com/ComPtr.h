// Holds one counted reference to a COM interface and releases it when the holder goes.
#pragma once

#include <utility>

#include "platform/com/ComInterfaces.h"

namespace amcom {

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  // Takes over a reference the caller owns.
  explicit ComPtr(T* adopted) : m_p(adopted) {}
  ComPtr(const ComPtr& other) : m_p(other.m_p) {
    if (m_p != nullptr) m_p->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(m_p, other.m_p);
    return *this;
  }
  ~ComPtr() { Reset(); }

  T* Get() const { return m_p; }
  T* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  // Releases the held reference and gives the address to pass as an out parameter.
  T** Out() {
    Reset();
    return &m_p;
  }
  void Reset() {
    if (m_p != nullptr) std::exchange(m_p, nullptr)->Release();
  }
  // Another interface of the same object; empty when it does not answer it.
  template <class U>
  ComPtr<U> As(REFIID riid) const {
    ComPtr<U> other;
    if (m_p != nullptr) m_p->QueryInterface(riid, reinterpret_cast<void**>(other.Out()));
    return other;
  }

 private:
  T* m_p = nullptr;
};

}  // namespace amcom
