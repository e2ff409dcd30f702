// The receive service: message library and control thread.
#include "receiveservice/service/CSvc.h"

#include <sys/stat.h>

#include <exception>

#include "family/qelplatform/Tracer.h"
#include "family/qelregistry/QELRegistry.h"
#include "platform/resources/ResourceApi.h"
#include "platform/win/Utf8.h"
#include "receiveservice/service/amReceiveServiceControlThread.h"

CSvc::CSvc(LPCTSTR lpServiceName, LPCTSTR lpDisplayName) : CFerrinSvc(lpServiceName, lpDisplayName) {}

CSvc::~CSvc() = default;

void CSvc::Run(DWORD argc, LPTSTR* argv) {
  // The prefix must be set before the base Run, which names the log objects from it.
  m_strLogObjectPrefix = L"ReceiveLogObject";
  std::wstring library = QELRegistry::getResourceOnlyDLLPath(L"\\ORDARCV_res.dll");
  struct stat info {};
  // The message library is loaded only when its file exists. The returned handle is not kept.
  if (stat(amwin::ToUtf8(library).c_str(), &info) == 0) LoadLibraryW(library.c_str());
  try {
    // If creation throws, the error is traced and the base Run is never reached. No start or
    // running status is then reported by this Run.
    auto* control = new amReceiveServiceControlThread(25, 200, GetServiceAccount());
    m_pControlThread = control;
  } catch (const std::exception& error) {
    Tracer::TraceError("Fatal Error during creation of Control Thread. Exiting - %s", error.what());
    return;
  } catch (...) {
    Tracer::TraceError("Fatal Error during creation of Control Thread - exiting process\n");
    return;
  }
  CFerrinSvc::Run(argc, argv);
}
