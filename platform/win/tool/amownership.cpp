// amownership: gives an installation's configuration (registry/, data/, certs/) to root, readable by the
// service's group, as an earlier version may have left it to the service account. Run as root.
//   amownership ROOT GROUP
// Prints what it changed and what it left alone (links, files with a second name); exit status 1 when the
// root cannot be opened or the group does not exist.
#include <grp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/win/ConfigOwnership.h"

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
  amwin::ConfigOwnership ownership(found->gr_gid);
  if (!ownership.TakeBack(argv[1])) {
    std::fprintf(stderr, "amownership: %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  for (const std::string& skipped : ownership.Skipped()) std::printf("left alone: %s\n", skipped.c_str());
  std::printf("amownership: %d entries of %s taken back\n", ownership.Changed(), argv[1]);
  return 0;
}
