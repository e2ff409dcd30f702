// What the tests that run the receive service program share: its registry (bound to 127.0.0.1, two pool
// threads) and a start configuration (the default one with plain SMTP on a given port, no TLS, named
// mx.example.test), which each test changes further before saving it to the store.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "family/propstore/CAdminRequest.h"
#include "family/propstore/DataManager.h"
#include "family/propstore/amClientNamedPipe.h"
#include "platform/registry/Registry.h"
#include "receiveservice/service/amAdminRequestHandler.h"

namespace servicetest {

// `extraKeys`: further keys in the .reg text form, appended.
inline void ImportServiceRegistry(const std::string& extraKeys = "") {
  ASSERT_EQ(0, amwin::RegImportText("Windows Registry Editor Version 5.00\r\n\r\n"
                                    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\SMTP]\r\n"
                                    "\"IPAddressToBindTo\"=\"127.0.0.1\"\r\n"
                                    "\"ServerThreadPoolCount\"=dword:00000002\r\n" +
                                    extraKeys));
}

inline void LoadPlainConfig(DataManager& config, const wchar_t* defaults, int port) {
  ASSERT_NE(0, config.LoadConfigData(defaults, L"[ConfigData]", L"[ConfigDataMap]", 270));
  config.UpdateData(L"SMTPReceiver", L"SMTPPort", port);
  config.UpdateData(L"SMTPReceiver", L"SMTPSEnabled", 0);
  config.UpdateData(L"SMTPReceiver", L"TLSEnabled", 0);
  config.UpdateData(L"SMTPReceiver", L"UseDefaultComputerName", 0);
  config.UpdateData(L"SMTPReceiver", L"ComputerNameToUse", L"mx.example.test");
}

// Asks the running service to reload its configuration over the admin pipe; false when it does not answer.
inline bool ReloadOverAdminPipe() {
  CAdminRequest request(amAdminRequestHandler::kReloadConfig, 1, 0);
  std::vector<BYTE> bytes;
  if (!request.SerializeToBytes(bytes)) return false;
  amClientNamedPipe pipe(amAdminRequestHandler::kPipeName);
  std::string reply;
  return pipe.Transact(std::string(bytes.begin(), bytes.end()), reply, 0, 30000);
}

}  // namespace servicetest
