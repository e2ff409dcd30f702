// amadminsrv: the local administration server. Serves the pipe "AdminServer-<WebPort>" (the port from the
// server registry section) until SIGTERM or SIGINT, in root's pipe folder beside lock/, where the service
// account can neither take the name first nor plant a link.
// It stops, pauses and reconfigures the services for the console, so it is not the service account's: started
// by root it stays root and serves root alone (the pipe checks each peer's credentials), never the account
// that speaks SMTP; started by another user it serves that user and root.
//
//   amadminsrv [SOURCE]    SOURCE: the configuration store (default: the receive service's data source)
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "family/adminserver/CAdminServerRequestHandler.h"
#include "family/propstore/amDataStorePipeLogicFactory.h"
#include "family/propstore/amServerNamedPipe.h"
#include "family/qelregistry/ConfigConnection.h"
#include "family/qelregistry/ServerRegistry.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinError.h"

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: amadminsrv [SOURCE]\n");
    return 2;
  }
  // What it writes stays the service group's to read and nobody else's.
  umask(027);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  // Blocked before any thread starts, so only sigwait below takes them.
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  std::wstring source = argc == 2 ? amwin::FromUtf8(argv[1]) : GetConfigConnectionString();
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
