// The private key the receive service is configured to serve: the only key its group may read. Every other
// key of the installation is root's alone.
#pragma once

#include <string>

namespace certstore {

// The PEM key file the registry names when the permanent certificate is used, else the store's key of the
// certificate the configuration names as installed; empty when there is none.
std::string ServedKeyPath();

// Whether `path` names the served key (the same file name in the same folder, links in the folders resolved).
bool IsServedKey(const std::string& path);

}  // namespace certstore
