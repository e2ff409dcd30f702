// A fresh installation root for tests: the folder named by AM_ROOT emptied, the received-queue and registry
// folders made and the given resource bundles linked in, as an installation holds them.
#pragma once

#include <filesystem>

namespace harness {

// Prepares the root and returns it; throws std::runtime_error when AM_ROOT is not set (the tests' runner sets it).
std::filesystem::path PrepareInstallRoot(const std::filesystem::path& resources);

}  // namespace harness
