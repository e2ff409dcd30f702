// The installation root of a settings-library test: the harness's fresh root with the source tree's resource
// bundles, so the library's texts load as installed.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "tests/harness/InstallRoot.h"

namespace monitortest {

inline std::filesystem::path PrepareRoot() {
  const char* source = std::getenv("AM_SOURCE_DIR");
  if (source == nullptr) throw std::runtime_error("AM_SOURCE_DIR must be set");
  return harness::PrepareInstallRoot(std::filesystem::path(source) / "resources");
}

}  // namespace monitortest
