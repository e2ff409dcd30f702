// Entry of the SMTP receive service program ORDARCV.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <climits>
#include <cstdio>
#include <string>

#include "family/certstore/CConfigTakeBack.h"
#include "platform/win/InstallRoot.h"
#include "receiveservice/service/CSvc.h"

namespace {

// The program's folder becomes the working folder, as the service manager would have it.
void EnterProgramFolder() {
  char path[PATH_MAX] = {};
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return;
  std::string folder(path, static_cast<size_t>(length));
  size_t slash = folder.rfind('/');
  if (slash != std::string::npos && chdir(folder.substr(0, slash + 1).c_str()) != 0) return;
}

}  // namespace

int main(int argc, char** argv) {
  setlocale(LC_CTYPE, "C.UTF-8");
  // Taken from the program's folder below, a relative root would be another installation, made where it lies.
  const std::string root = amwin::InstallRoot();
  if (root[0] != '/') {
    std::fprintf(stderr, "ORDARCV: the installation root \"%s\" is not an absolute path: give AM_ROOT as one\n",
                 root.c_str());
    return 1;
  }
  // Mail, logs and the store are for the service group to read and nobody else, whatever the caller's umask.
  umask(027);
  EnterProgramFolder();
  // Below normal priority, as the service has always run.
  setpriority(PRIO_PROCESS, 0, 5);
  // Started by root: configuration an earlier version left to the account is root's again before anything of
  // it (registry, store, texts) is read.
  if (!CConfigTakeBack::AtServiceStart(argc, argv)) return 1;
  CSvc service(L"ORDARCV", L"Corvane QEL Receive");
  return service.RegisterService(argc, argv);
}
