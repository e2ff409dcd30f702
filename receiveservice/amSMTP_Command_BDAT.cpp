// BDAT; see the header.
#include "receiveservice/amSMTP_Command_BDAT.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "family/qelplatform/Tracer.h"
#include "platform/win/Utf8.h"
#include "receivepolicy/ConnectionGuard.h"
#include "receivepolicy/MessageGuard.h"
#include "receiveservice/amReceiveSocketConnection.h"
#include "receiveservice/amSMTP_CommandParser.h"
#include "receiveservice/amSMTP_CommandParser_State_Chunking.h"
#include "receiveservice/amSMTP_Command_DATA.h"
#include "receiveservice/amSMTP_ResponseFactory.h"
#include "receiveservice/amSMTP_ServerConfig.h"

namespace {

const char kNotRecognized[] = "Command not recognized";
const char kBadSequence[] = "Bad Sequence of Commands";

// A decimal size at the start of `text` (after blanks); -1 when there is none or it is out of range.
long long SizeOf(const std::string& text) {
  // Blanks are skipped and the first remaining character must be a digit. A sign or a letter
  // therefore gives -1, so negative sizes never get through.
  size_t at = text.find_first_not_of(" \t");
  if (at == std::string::npos || text[at] < '0' || text[at] > '9') return -1;
  errno = 0;
  char* end = nullptr;
  // strtoll stops at the first non-digit, so "100x" gives 100. A number too large for long long
  // gives ERANGE and so -1.
  const long long size = std::strtoll(text.c_str() + at, &end, 10);
  if (errno == ERANGE) return -1;
  return size;
}

}  // namespace

void amSMTP_Command_BDAT::ParseArguments(const CBufferEx<char>& arguments, long long& size, bool& last) {
  CBufferEx<char> trimmed(arguments);
  trimmed.Trim();
  const std::string text(trimmed.View());
  // LAST may appear anywhere, and the text before it is the size: "512 LAST" gives 512 and last.
  // Mixed case such as "12 Last" is not matched and gives size 12 without last. A bare "LAST"
  // leaves an empty size text and so -1.
  size_t marker = text.find("LAST");
  if (marker == std::string::npos) marker = text.find("last");
  last = marker != std::string::npos;
  size = text.empty() ? -1 : SizeOf(last ? text.substr(0, marker) : text);
}

std::unique_ptr<amSMTP_Response> amSMTP_Command_BDAT::ProcessCommand(amReceiveSocketConnection& conn) {
  amSMTP_CommandParserData& data = conn.GetParserData();
  amSMTP_ResponseFactory& factory = amSMTP_ResponseFactory::Instance();
  // A nonzero lastChunk means a LAST chunk was already taken for this message, so any further BDAT
  // is out of sequence.
  if (data.lastChunk != 0) return factory.Create(503, kBadSequence);
  if (!conn.GetConfig()->config.isChunkingEnabled()) return factory.Create(500, kNotRecognized);
  long long size = -1;
  bool last = false;
  ParseArguments(arguments, size, last);
  // Size 0 passes only as a closing "BDAT 0 LAST" after some octets have arrived. "BDAT 0 LAST" as
  // the first chunk, or any size of -1, answers 500.
  if (size <= 0 && !(size == 0 && last && data.messageOctets != 0)) return factory.Create(500, kNotRecognized);
  if ((data.helloFlags & amSMTP_CommandParserData::kHelloEhlo) == 0) return factory.Create(503, kBadSequence);
  if (data.mailAccepted == 0) return factory.Create(503, "Need a valid MAIL command");

  MessageGuard& guard = data.messageGuard;
  // The announced chunk; the message as a whole is checked as its octets arrive.
  guard.updateFileSize(static_cast<uint64_t>(size));
  // These three verdicts end the session. It is marked done, the message file is closed, and the
  // temporary file is removed.
  const int state = guard.getBlockState();
  if (state == MessageGuard::MSG_TOO_BIG || state == MessageGuard::MSG_CONNECTION_DATA_EXCEEDED ||
      state == MessageGuard::MSG_CONNECTION_DATA_EXCEEDED_ALONE) {
    conn.GetParser().TraceSessionError(L"Blocking Message because size limit exceeded");
    data.m_bDone = 1;
    if (conn.IsFileOpen()) conn.CloseFile();
    if (data.tempFilePath.GetLength() != 0) {
      const std::string path = amwin::ToUtf8(data.tempFilePath.GetString());
      // A temporary file that is already gone (ENOENT) is not traced as an error.
      if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        Tracer::TraceError("amSMTP_Command_BDAT::ProcessCommand[%s]: Err = %d\n", path.c_str(), errno);
      }
      data.tempFilePath.SetLength(0);
    }
    std::unique_ptr<amSMTP_Response> reply = factory.Create(
        552, "%s is configured to reject this message as it exceeds system limits", conn.GetConfig()->serverName.GetString());
    reply->SetClose();
    conn.NotifyRefusal(1, *reply);
    return reply;
  }
  // Set before the file opens, and cleared again if the open is refused. A refused first chunk
  // therefore does not make the next BDAT a sequence error.
  data.lastChunk = last ? 1 : 0;
  if (!conn.IsFileOpen()) {
    std::unique_ptr<amSMTP_Response> refusal = amSMTP_Command_DATA::OpenMessageFile(conn);
    if (refusal) {
      data.lastChunk = 0;
      // Only a 452 refusal closes the session. Other refusals are returned and the session goes
      // on.
      if (refusal->GetCode() == 452) {
        refusal->SetClose();
        conn.NotifyRefusal(8, *refusal);
      }
      return refusal;
    }
  }
  // Only a TRUE_SOURCE_RELAY connection marks the transfer as BDAT. Every other classification
  // gets a denied-connection log record instead.
  if (conn.GetGuard().getConnectionClassification() != ConnectionGuard::TRUE_SOURCE_RELAY) {
    conn.LogDeniedConnection(0, L"Message transfer initiated using BDAT", false);
  } else {
    data.bdatTransfer = 1;
  }
  amSMTP_CommandParser& parser = conn.GetParser();
  parser.SetNextState(std::make_unique<amSMTP_CommandParser_State_Chunking>(&parser, static_cast<uint64_t>(size)));
  // There is no reply yet: the chunking state registered above reads exactly `size` octets and
  // answers once they are written.
  return nullptr;
}
