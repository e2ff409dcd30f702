// One owned GObject reference (libgsf objects), dropped when the holder goes.
#pragma once

#include <glib-object.h>

#include <utility>

namespace amcom {

template <class T>
class GsfRef {
 public:
  GsfRef() = default;
  // Takes over a reference the caller owns (what libgsf's constructors and child getters return).
  explicit GsfRef(T* adopted) : m_object(adopted) {}
  GsfRef(const GsfRef& other) : m_object(other.m_object) {
    if (m_object != nullptr) g_object_ref(m_object);
  }
  GsfRef(GsfRef&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
  GsfRef& operator=(GsfRef other) noexcept {
    std::swap(m_object, other.m_object);
    return *this;
  }
  ~GsfRef() {
    if (m_object != nullptr) g_object_unref(m_object);
  }

  T* get() const { return m_object; }
  explicit operator bool() const { return m_object != nullptr; }

 private:
  T* m_object = nullptr;
};

}  // namespace amcom
