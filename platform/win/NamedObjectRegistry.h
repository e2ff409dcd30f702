// This process's named kernel objects by path stem, so that every open of one name within a process shares
// one object, and with it one set of descriptors and locks.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/win/Handle.h"

namespace amwin::kobj {

class NamedObjectRegistry {
 public:
  using Opener = std::function<std::shared_ptr<KernelObject>(bool* existed)>;

  // The live object for `stem`, or a new one from `open` (null with the last error set when that fails).
  // Runs under the registry's lock, so two threads cannot both make the object. `existed` tells whether the
  // object was there before, in this process or another.
  static std::shared_ptr<KernelObject> FindOrOpen(const std::string& stem, const Opener& open, bool* existed);
};

}  // namespace amwin::kobj
