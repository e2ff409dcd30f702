// DATA: checks that a sender was accepted, obtains the message's final name and GUID from the queue
// library, opens the temporary message file (that name with ".tmp") in the temporary folder through the
// connection and registers the data state that reads the body; answers 354 at once.
#pragma once

#include <cstdint>
#include <string>

#include "receiveservice/smtp/amSMTP_Command.h"

class amSMTP_ServerConfig;

class amSMTP_Command_DATA : public amSMTP_Command {
 public:

  uint32_t GetCommandId() override { return kDATA; }
  std::unique_ptr<amSMTP_Response> ProcessCommand(amReceiveSocketConnection& conn) override;

  // Opens the message file of a new message (shared with BDAT). Null on success; else the refusal
  // (503 without an accepted sender, 452 when the file cannot be opened), owned by the caller.
  static std::unique_ptr<amSMTP_Response> OpenMessageFile(amReceiveSocketConnection& conn);

  // Logs the opening of a message; without an accepted sender logs that too and returns the 503 refusal.
  static std::unique_ptr<amSMTP_Response> CheckSender(amReceiveSocketConnection& conn);

  // Test seam: the file offset at which the next messages begin (0 in the service), so that tests reach
  // offsets beyond 4 GiB, or the end of what a file offset can address, without writing that much.
  static void SetFirstWriteOffset(uint64_t offset);

  // The folder of the message files being received: "tmp" inside the received folder, so on the same file
  // system, and nothing there is ever picked up. Only this service writes there.
  static constexpr const wchar_t* kTemporaryFolder = L"tmp";
  static std::wstring TemporaryFolder(const amSMTP_ServerConfig& config);
};
