// DATA; see the header.
#include "receiveservice/smtp/amSMTP_Command_DATA.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "family/kyr/FerrinFile.h"
#include "family/kyr/UniqueFileName.h"
#include "family/qelplatform/StringUtil.h"
#include "family/qelplatform/Tracer.h"
#include "receivepolicy/ConnectionGuard.h"
#include "receiveservice/base/ServiceLog.h"
#include "receiveservice/smtp/amReceiveSocketConnection.h"
#include "receiveservice/smtp/amSMTP_CommandParser.h"
#include "receiveservice/smtp/amSMTP_CommandParser_State_ReceiveData.h"
#include "receiveservice/smtp/amSMTP_ResponseFactory.h"
#include "receiveservice/smtp/amSMTP_ServerConfig.h"

#include "generated/ORDARCV_messages.h"

using namespace ordarcv;

namespace {

// Opens the message file, making the temporary folder when it is missing.
bool OpenTemporaryFile(amReceiveSocketConnection& conn, const std::wstring& path) {
  // The first open is tried as is. Only a failure with ENOENT, meaning the temporary folder is
  // missing, leads to making the folder and one retry. Any other errno returns false at once and
  // is left for the caller to log.
  if (conn.OpenFile(path.c_str())) return true;
  if (errno != ENOENT) return false;
  // The caller reports errno after a false return. It is saved here and put back if making the
  // folder fails, so the log shows the open's error and not a later one.
  const int error = errno;
  if (!FerrinMakeDir(amSMTP_Command_DATA::TemporaryFolder(*conn.GetConfig()).c_str())) {
    errno = error;
    return false;
  }
  return conn.OpenFile(path.c_str());
}

// OpenMessageFile reads this once per message as the starting file size. Relaxed order is enough
// because it is a lone value that orders no other data.
std::atomic<uint64_t> g_nFirstWriteOffset{0};  // the test seam's value; 0 outside tests

}  // namespace

void amSMTP_Command_DATA::SetFirstWriteOffset(uint64_t offset) { g_nFirstWriteOffset = offset; }

// The result always ends in a separator. For example, "/recv" and "/recv/" both give "/recv/tmp/".
// An empty received path gives the relative "tmp/".
std::wstring amSMTP_Command_DATA::TemporaryFolder(const amSMTP_ServerConfig& config) {
  std::wstring folder = config.config.getRecievedPath();
  if (!folder.empty() && folder.back() != L'/' && folder.back() != L'\\') folder += L'/';
  return folder + kTemporaryFolder + L"/";
}

std::unique_ptr<amSMTP_Response> amSMTP_Command_DATA::CheckSender(amReceiveSocketConnection& conn) {
  const amSMTP_CommandParserData& data = conn.GetParserData();
  HMODULE module = GetReceiveMessageModule();
  LogResourceMessage(module, LogCategory::kCommand, LogSeverity::kDetail, MSG_DATA, data.connectionId);
  // MAIL's OpenTransaction sets mailAccepted to 1, and each new MAIL resets it to 0 first. Zero
  // means no sender, so DATA and BDAT answer 503.
  if (data.mailAccepted != 0) return nullptr;
  LogResourceMessage(module, LogCategory::kCommandError, LogSeverity::kDetail, MSG_DATA_END_NEED_MAIL,
                     data.connectionId);
  return amSMTP_ResponseFactory::Instance().Create(503, "Need a valid MAIL command");
}

std::unique_ptr<amSMTP_Response> amSMTP_Command_DATA::OpenMessageFile(amReceiveSocketConnection& conn) {
  if (std::unique_ptr<amSMTP_Response> refusal = CheckSender(conn)) return refusal;
  amSMTP_CommandParserData& data = conn.GetParserData();
  HMODULE module = GetReceiveMessageModule();
  amSMTP_ResponseFactory& factory = amSMTP_ResponseFactory::Instance();
  std::wstring finalName;
  GUID guid{};
  if (!GenerateUniqueFileName(finalName, guid, L"o", L"", L"msg")) {
    Tracer::TraceError(L"GenerateFileName failed.Path to create: %s .Path actually created is: %s\n",
                       conn.GetConfig()->config.getRecievedPath().c_str(), finalName.c_str());
  }
  // The temporary file already bears the final name: the hand-off is one rename that cannot clash.
  const std::wstring tempName =
      TemporaryFolder(*conn.GetConfig()) + finalName.substr(0, finalName.rfind(L'.')) + L".tmp";
  // For a final name "oX.msg", rfind finds the last dot and tempName becomes the temporary folder
  // plus "oX.tmp". A name with no dot gives npos, so substr keeps the whole name and ".tmp" is
  // added.
  if (!OpenTemporaryFile(conn, tempName)) {
    // errno is captured before logging and string conversion run, because either may overwrite it.
    const int error = errno;
    LogResourceMessage(module, LogCategory::kService, LogSeverity::kNormal, MSG_TEMPORARY_FILE_OPEN_FAILED,
                       data.connectionId, StringUtil::NarrowToWide(std::strerror(error)).c_str());
    return factory.Create(452, "Can't open a temporary file for your message.");
  }
  // The parser data changes only after a successful open. A 452 or 503 leaves the message fields
  // as the earlier message set them.
  data.messageGUID = guid;
  data.finalFilePath = finalName.c_str();
  data.tempFilePath = tempName.c_str();
  // fileSize begins at the test offset, which is 0 in the service, so later writes count from
  // there.
  data.fileSize = g_nFirstWriteOffset.load(std::memory_order_relaxed);
  data.messageFinished = 0;
  return nullptr;
}

std::unique_ptr<amSMTP_Response> amSMTP_Command_DATA::ProcessCommand(amReceiveSocketConnection& conn) {
  if (std::unique_ptr<amSMTP_Response> refusal = OpenMessageFile(conn)) return refusal;
  amSMTP_CommandParser& parser = conn.GetParser();
  // A new data state is set only when the current state id differs, so DATA never replaces a data
  // state that is already running.
  if (parser.GetStateId() != amSMTP_CommandParser_State_ReceiveData::kStateId) {
    parser.SetNextState(std::make_unique<amSMTP_CommandParser_State_ReceiveData>(&parser));
  }
  amSMTP_CommandParserData& data = conn.GetParserData();
  amSMTP_ResponseFactory& factory = amSMTP_ResponseFactory::Instance();
  // The 354 wording depends on the 8BITMIME flag. MAIL clears this flag for each transaction and
  // sets it only for an 8BITMIME sender address.
  std::unique_ptr<amSMTP_Response> reply =
      (data.helloFlags & amSMTP_CommandParserData::kHello8BitMime) != 0
          ? factory.Create(354, "Enter 8BITMIME message, terminate with '<LF>.<CR><LF>'.")
          : factory.Create(354, "Enter mail, terminate with '.' alone on a line");
  // For every classification except TRUE_SOURCE_RELAY, the 354 is recorded as accepted. For a
  // true-source relay nothing is recorded and only bdatTransfer is cleared.
  if (conn.GetGuard().getConnectionClassification() != ConnectionGuard::TRUE_SOURCE_RELAY) {
    conn.NotifyRefusal(refusal::kAccepted, *reply);
  } else {
    data.bdatTransfer = 0;
  }
  return reply;
}
