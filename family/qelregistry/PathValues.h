// The registry values that name a program, a module, a key, a folder, a data source or a login. Written by whoever once owned the
// registry file, they must not lead root anywhere; Reset removes each one that is not trusted, so that its
// built-in default applies again.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qelreg {

class PathValues {
 public:
  // Whether root may rely on a path (the file and the folders above it are root's alone).
  using TrustedPath = std::function<bool(const std::string& path)>;

  // Removes every path value that `trusted` refuses, every key, data source and login value (whatever it
  // names: a key path chosen by another account may name any of root's keys, a data source a driver module)
  // and every in-process server path that `trusted` refuses.
  // Appends "<key>\<value> (<old text>)" for each one removed to `reset`.
  static void Reset(const TrustedPath& trusted, std::vector<std::string>& reset);
};

}  // namespace qelreg
