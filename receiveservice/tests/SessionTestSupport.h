// What the session tests share: a configuration snapshot to start from, and an unopened connection whose
// parser runs command lines through a waiting state's line assembly, so that commands and the sequence
// check can be driven without a socket.
#pragma once

#include <gtest/gtest.h>
#include <locale.h>

#include <memory>
#include <string>

#include "platform/registry/Registry.h"
#include "receivepolicy/ConnectionGuard.h"
#include "receiveservice/smtp/amReceiveSocketConnection.h"
#include "receiveservice/smtp/amSMTP_CommandParser.h"
#include "receiveservice/smtp/amSMTP_CommandParser_State_WaitForCommand.h"
#include "receiveservice/smtp/amSMTP_ServerConfig.h"
#include "receiveservice/smtp/amSMTP_ServerConfigFactory.h"

namespace sessiontest {

// Stores a number in the receive service's registry section.
inline void SetRegistryNumber(const wchar_t* name, DWORD value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\SMTP", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
            ERROR_SUCCESS);
  RegCloseKey(key);
}


// A snapshot with the server name "mx.test", no DNS lookups, and the given changes.
inline std::shared_ptr<amSMTP_ServerConfig> MakeSnapshot() {
  auto snapshot = std::make_shared<amSMTP_ServerConfig>();
  snapshot->serverName = "mx.test";
  snapshot->config.setIsClientNameLookupEnabled(false);
  snapshot->config.setIsDNSBlackListingEnabled(false);
  snapshot->config.setIsAmbrelReputationEnabled(false);
  snapshot->config.setIsPipeliningEnabled(true);
  return snapshot;
}

inline std::string Wire(amSMTP_Response& reply) {
  return std::string(reply.GetBuffer(), reply.GetLength()) +
         (reply.IsHangUp() ? "[hang up]" : reply.IsClose() ? "[close]" : "");
}

// One session without a socket, for a peer at `peerIP` (127.0.0.1 is trusted, 127.0.0.2 is not).
class OfflineSession {
 public:
  explicit OfflineSession(std::shared_ptr<amSMTP_ServerConfig> snapshot = MakeSnapshot(),
                          const wchar_t* peerIP = L"127.0.0.2") {
    setlocale(LC_CTYPE, "C.UTF-8");
    amSMTP_ServerConfigFactory::Instance().SetCurrent(std::move(snapshot));
    m_pConnection = std::make_unique<amReceiveSocketConnection>();
    m_pConnection->GetGuard().setPeerIPAndName(std::wstring(peerIP), 2525);
  }

  amReceiveSocketConnection& Connection() { return *m_pConnection; }
  amSMTP_CommandParser& Parser() { return m_pConnection->GetParser(); }
  amSMTP_CommandParserData& Data() { return m_pConnection->GetParserData(); }

  // Appends the bytes to the input and runs one pass of the line assembly; the queued replies' wire text
  // ("[close]" after a closing one, "[hang up]" after one that ends the connection). Bytes not consumed stay in Input().
  std::string Feed(const std::string& bytes) {
    Parser().GetInput().Append(bytes.data(), static_cast<int>(bytes.size()));
    amSMTP_CommandParser_State_WaitForCommand state(&Parser());
    amSMTP_ResponseList queue;
    state.ParseLines(Parser().GetInput(), queue, m_pConnection.get());
    std::string out;
    for (std::unique_ptr<amSMTP_Response>& reply : queue) out += Wire(*reply);
    return out;
  }
  std::string Input() { return std::string(Parser().GetInput().View()); }

 private:
  std::unique_ptr<amReceiveSocketConnection> m_pConnection;
};

}  // namespace sessiontest
