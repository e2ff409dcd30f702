// amownership: gives an installation's configuration (registry/, data/, certs/) to root, readable by the
// service's group, as an earlier version may have left it to the service account. Run as root.
//   amownership ROOT GROUP
// Prints what it left alone, removed or reset; exit status 1 when the root cannot be taken back whole (something
// of another user is left in it) or the group does not exist.
#include <grp.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "family/certstore/CConfigTakeBack.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: amownership ROOT GROUP\n");
    return 2;
  }
  if (::geteuid() != 0) {
    std::fprintf(stderr, "amownership: only root can take the configuration back\n");
    return 1;
  }
  const group* found = ::getgrnam(argv[2]);
  if (found == nullptr) {
    std::fprintf(stderr, "amownership: no group %s\n", argv[2]);
    return 1;
  }
  // The registry and store read after the take-back are this root's.
  ::setenv("AM_ROOT", argv[1], 1);
  std::vector<std::string> said;
  const bool taken = CConfigTakeBack::Run(argv[1], found->gr_gid, said);
  // Not taken back: the caller (a preparation, a start) stops, and says why where it is seen.
  for (const std::string& line : said) std::fprintf(taken ? stdout : stderr, "amownership: %s\n", line.c_str());
  return taken ? 0 : 1;
}
