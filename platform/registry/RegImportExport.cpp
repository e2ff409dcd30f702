// Importing .reg texts into the registry and exporting it; see Registry.h.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/registry/RegText.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryStore.h"

namespace amwin {

// RegImportText parses the whole text before it touches the store, so a malformed text returns
// ERROR_BADDB and changes nothing. The parsed changes are then applied inside a single Modify call
// on the default store. RegImportFile reads a file and hands its content to RegImportText, and
// RegExportText formats the tree inside a Read call.
LONG RegImportText(const std::string& text, std::string* error) {
  std::vector<amreg::RegChange> changes;
  std::string reason;
  if (!amreg::ParseRegText(text, changes, reason)) {
    if (error != nullptr) *error = reason;
    return static_cast<LONG>(ERROR_BADDB);
  }
  return amreg::RegistryStore::Default().Modify([&](amreg::RegKeyNode& root, bool& changed) {
    amreg::ApplyRegChanges(changes, root);
    changed = true;
    return static_cast<LONG>(ERROR_SUCCESS);
  });
}

LONG RegImportFile(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error != nullptr) *error = path + ": " + std::strerror(errno);
    return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
  }
  std::ostringstream content;
  content << in.rdbuf();
  // A file that could not be opened was already handled above; bad() here means that reading
  // stopped partway.
  if (in.bad()) {
    if (error != nullptr) *error = path + ": read error";
    return static_cast<LONG>(ERROR_CANTREAD);
  }
  const LONG rc = RegImportText(content.str(), error);
  // Only a parse failure gets the path put in front of its reason.
  if (rc == static_cast<LONG>(ERROR_BADDB) && error != nullptr) *error = path + ": " + *error;
  return rc;
}

std::string RegExportText(LONG* result) {
  std::string text;
  const LONG rc = amreg::RegistryStore::Default().Read([&](const amreg::RegKeyNode& root) {
    text = amreg::FormatRegText(root);
    return static_cast<LONG>(ERROR_SUCCESS);
  });
  // If Read fails, text stays empty and the failure is reported only through result.
  if (result != nullptr) *result = rc;
  return text;
}

}  // namespace amwin
