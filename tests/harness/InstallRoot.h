// A fresh installation root for tests: the folder named by AM_ROOT emptied, the received-queue and registry
// folders made and the given resource bundles linked in, as an installation holds them.
#pragma once

#include <filesystem>

namespace harness {

// The account a service started by root switches to (its registry default).
constexpr const char* kServiceAccount = "amgate";

// Run as root, checks that the service account exists (scripts/service-account.sh makes it, test.sh runs that);
// throws std::runtime_error naming the script when it is missing.
void EnsureServiceAccount();

// Prepares the root (and the service account) and returns it; throws std::runtime_error when AM_ROOT is not
// set (the tests' runner sets it).
std::filesystem::path PrepareInstallRoot(const std::filesystem::path& resources);

// Run as root before a service start: what the test wrote into the configuration folders (registry, store,
// certificates) becomes the service group's, modes unchanged, as the configuration tools leave it. Taking the
// installation back gives the group nothing it could not read before, so a file left root's own group would be
// unreadable to the service once it has switched to its account (a reload).
void GiveConfigurationToService();

}  // namespace harness
