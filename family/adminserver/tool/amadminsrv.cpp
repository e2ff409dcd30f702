// amadminsrv: the local administration server. Serves the pipe "AdminServer-<WebPort>" (the port from the
// server registry section) until SIGTERM or SIGINT.
//
//   amadminsrv [--user NAME] [--group NAME] [SOURCE]
//     SOURCE: the configuration store (default: the receive service's data source); started by root it runs as
//     NAME (default amgate:amgate)
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "family/adminserver/CAdminServerRequestHandler.h"
#include "family/propstore/amDataStorePipeLogicFactory.h"
#include "family/propstore/amServerNamedPipe.h"
#include "family/qel_system/CServiceAccount.h"
#include "family/qelregistry/ConfigConnection.h"
#include "family/qelregistry/ServerRegistry.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinError.h"

namespace {

// Started by root, the server runs as the service account root named (--user, --group; default amgate:amgate),
// which gets the folders it writes. Never root's own account.
bool SwitchToServiceAccount(const std::string& user, const std::string& group) {
  if (!CServiceAccount::IsRoot()) return true;
  CServiceAccount account;
  std::string error;
  if (account.Resolve(user, group, error) && account.IsRootAccount()) error = "the service would run as root";
  if (error.empty()) {
    const std::string root = amwin::InstallRoot();
    account.AdmitGroup(root);
    for (const char* folder : {"data", "log", "run"}) account.Adopt(amwin::RootFolder(folder));
    if (account.Switch(error)) return true;
  }
  std::fprintf(stderr, "amadminsrv: cannot run as the service user: %s\n", error.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  std::string user;
  std::string group;
  std::string error;
  if (!CServiceAccount::TakeOptions(args, user, group, error) || args.size() > 2) {
    std::fprintf(stderr, "usage: amadminsrv [--user NAME] [--group NAME] [SOURCE]\n");
    return 2;
  }
  // What it writes stays the service group's to read and nobody else's.
  umask(027);
  if (!SwitchToServiceAccount(user, group)) return 1;
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  // Blocked before any thread starts, so only sigwait below takes them.
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  std::wstring source = args.size() == 2 ? amwin::FromUtf8(args[1]) : GetConfigConnectionString();
  CAdminServerRequestHandler handler(source);
  amDataStorePipeLogicFactory factory;
  factory.RegisterRequestHandler(&handler);
  amServerNamedPipe pipe;
  std::wstring name = CAdminServerRequestHandler::kPipePrefix + std::to_wstring(ServerRegistry().getWebPort());
  if (!pipe.CreatePipeAndListen(name.c_str(), &factory, amServerNamedPipe::kUnlimitedInstances)) {
    std::fprintf(stderr, "amadminsrv: cannot serve %s (error %u)\n", amwin::ToUtf8(name).c_str(), GetLastError());
    return 1;
  }
  std::printf("amadminsrv: serving %s\n", amwin::ToUtf8(name).c_str());
  std::fflush(stdout);
  int signal = 0;
  sigwait(&stop, &signal);
  pipe.ClosePipeAndStopListen();
  return 0;
}
