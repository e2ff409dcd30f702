// The owned module handle.
#include "platform/resources/LibraryHandle.h"

#include <utility>

#include "platform/resources/ResourceApi.h"

namespace amres {

LibraryHandle::~LibraryHandle() { Reset(); }

// The moved-from handle is left null, so its destructor frees nothing.
LibraryHandle::LibraryHandle(LibraryHandle&& other) noexcept : m_module(std::exchange(other.m_module, nullptr)) {}

LibraryHandle& LibraryHandle::operator=(LibraryHandle&& other) noexcept {
  if (this != &other) Reset(std::exchange(other.m_module, nullptr));
  return *this;
}

HMODULE LibraryHandle::Release() { return std::exchange(m_module, nullptr); }

void LibraryHandle::Reset(HMODULE module) {
  // Passing the held handle itself keeps it without freeing, so h.Reset(h.Get()) changes nothing.
  if (m_module != nullptr && m_module != module) FreeLibrary(m_module);
  m_module = module;
}

}  // namespace amres
