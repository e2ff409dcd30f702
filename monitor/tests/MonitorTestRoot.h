// The installation root of a settings-library test: emptied, with the source tree's resource bundles, so
// the library's texts load as installed.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace monitortest {

inline std::filesystem::path PrepareRoot() {
  const char* root = std::getenv("AM_ROOT");
  const char* source = std::getenv("AM_SOURCE_DIR");
  if (root == nullptr || source == nullptr) throw std::runtime_error("AM_ROOT and AM_SOURCE_DIR must be set");
  std::filesystem::remove_all(root);
  // The registry's folder is made once per process, when it is first used.
  std::filesystem::create_directories(std::filesystem::path(root) / "registry");
  std::filesystem::create_symlink(std::filesystem::path(source) / "resources",
                                  std::filesystem::path(root) / "resources");
  return root;
}

}  // namespace monitortest
