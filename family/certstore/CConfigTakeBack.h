// Taking an installation back from the service account, as root, before anything of it is read: the
// configuration folders become root's (ConfigOwnership); when the registry file was not root's alone before
// that, the values in it that name a key, or a program, a module or a folder inside the installation root or
// that root could not trust, are removed (their defaults apply); a store left in write-ahead-log mode becomes a
// rollback-journal database (StoreJournal.h); when the store was not root's alone, its values that lead root
// anywhere are reset (StoreValues.h); and the key the service serves is the one key its group may read.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class CConfigTakeBack {
 public:
  // Takes back the installation at `root` (absolute) for `group`. Appends what it left alone, removed or reset
  // to `said`; false (with the reason in `said`) when it could not be taken back whole: something of another
  // user is left that root must not read.
  static bool Run(const std::string& root, gid_t group, std::vector<std::string>& said);

  // A service started by root: takes back the installation root ($AM_ROOT) for the group the service's
  // "--user"/"--group" options name (default amgate) and says on stderr what it did. Nothing for other users.
  // False when the start must stop: the configuration is not root's.
  static bool AtServiceStart(int argc, char** argv);
};
