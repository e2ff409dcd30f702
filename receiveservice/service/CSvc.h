// The receive service: loads the message library and creates the receive control thread before the
// frame runs.
#pragma once

#include "receiveservice/service/CFerrinSvc.h"

class CSvc : public CFerrinSvc {
 public:
  CSvc(LPCTSTR lpServiceName, LPCTSTR lpDisplayName);
  ~CSvc() override;

  void Run(DWORD argc, LPTSTR* argv) override;
};
