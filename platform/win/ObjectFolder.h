// Where the installation's named objects live (events, mutexes, semaphores, named mappings), and how their
// files are opened. Root's live in "lock", the folder beside root's pipes where only root makes names; every
// other account's (the services') in "run", the service account's own. So root never shares an object with
// anything the service account can open: it could otherwise hold root's single-instance objects, take root's
// locks for good or rewrite a mapping root reads. Callers name objects only; the folder follows the caller's
// effective user.
#pragma once

#include <string>

namespace amwin {

// The folder of this process's named objects: InstallRoot() + "/lock" for root, RootFolder("run") otherwise.
// Made when missing.
std::string NamedObjectFolder();

// Opens (with `create`, makes when missing) the object file at `path` in NamedObjectFolder(), read-write, with
// no link followed. Run as root, the folder must be a real folder of root's that nobody else may write, and a
// file root's alone (made 0600): anything else is refused (EPERM), never used. -1 with errno otherwise.
int OpenNamedObjectFile(const std::string& path, bool create);

}  // namespace amwin
