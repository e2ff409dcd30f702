// What the end-to-end tests of the administration server share: the receive service logging only to the real-time
// console log, and the receive service and the administration server started side by side on the saved store.
#pragma once

#include <cstdio>
#include <string>

#include <chrono>

#include "family/propstore/DataManager.h"
#include "family/propstore/HTTPDataManager.h"
#include "platform/registry/Registry.h"
#include "tests/harness/ChildProcess.h"
#include "tests/harness/InstallRoot.h"
#include "tests/harness/Wait.h"

namespace admintest {

// The five receive log objects off but the fifth, the real-time console, which takes every record.
inline void ConsoleLogOnly(DataManager& config) {
  for (int n = 1; n <= 5; ++n) {
    std::wstring node = L"ReceiveLogObject" + std::to_wstring(n);
    config.UpdateData(node.c_str(), L"Enable", n == 5 ? 1 : 0);
    config.UpdateData(node.c_str(), L"LogMask", n == 5 ? -1 : 0);
    config.UpdateData(node.c_str(), L"LogName", n == 5 ? L"console" : L"");
  }
}

// The registry both programs read: the receive service on 127.0.0.1 with two threads, the administration
// server on `webPort`. What RegImportText returns (0 on success).
inline int ImportServiceRegistry(int webPort) {
  char port[16];
  std::snprintf(port, sizeof port, "%08x", webPort);
  return amwin::RegImportText(std::string("Windows Registry Editor Version 5.00\r\n\r\n"
                                          "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\SMTP]\r\n"
                                          "\"IPAddressToBindTo\"=\"127.0.0.1\"\r\n"
                                          "\"ServerThreadPoolCount\"=dword:00000002\r\n\r\n"
                                          "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Server]\r\n"
                                          "\"WebPort\"=dword:") +
                              port + "\r\n");
}

// Starts both programs on the configuration store "DSN=ORDAConfig;"; the caller waits for them to answer.
inline void StartReceiveAndAdmin(harness::ChildProcess& receive, const char* receivePath, harness::ChildProcess& admin,
                                 const char* adminPath) {
  harness::GiveConfigurationToService();
  harness::SpawnOptions receiveOptions;
  receiveOptions.argv = {receivePath};
  receive.Start(receiveOptions);
  harness::SpawnOptions adminOptions;
  adminOptions.argv = {adminPath, "DSN=ORDAConfig;"};
  admin.Start(adminOptions);
}

// Starts the administration server alone on `source` and waits until it answers on `webPort`; false when it
// does not within 30 seconds.
inline bool StartAdminServer(harness::ChildProcess& admin, const char* adminPath, const std::string& source,
                             int webPort) {
  harness::SpawnOptions options;
  options.argv = {adminPath, source};
  admin.Start(options);
  HTTPDataManager client(L"localhost", static_cast<UINT>(webPort), L"", L"");
  return harness::WaitUntil([&] { return client.Init(1) != 0; }, std::chrono::seconds(30));
}

}  // namespace admintest
