// An owned module handle: FreeLibrary when it goes, so a bundle opened for a while cannot leak its use count.
#pragma once

#include "platform/win/WinTypes.h"

namespace amres {

class LibraryHandle {
 public:
  LibraryHandle() = default;
  explicit LibraryHandle(HMODULE module) : m_module(module) {}
  ~LibraryHandle();
  LibraryHandle(LibraryHandle&& other) noexcept;
  LibraryHandle& operator=(LibraryHandle&& other) noexcept;
  LibraryHandle(const LibraryHandle&) = delete;
  LibraryHandle& operator=(const LibraryHandle&) = delete;

  HMODULE Get() const { return m_module; }
  explicit operator bool() const { return m_module != nullptr; }
  // Gives the handle up without freeing it.
  HMODULE Release();
  // Frees the held handle and takes `module`.
  void Reset(HMODULE module = nullptr);

 private:
  HMODULE m_module = nullptr;
};

}  // namespace amres
