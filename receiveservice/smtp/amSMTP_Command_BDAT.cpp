// BDAT; see the header.
#include "receiveservice/smtp/amSMTP_Command_BDAT.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "family/qelplatform/Tracer.h"
#include "platform/win/Utf8.h"
#include "receivepolicy/ConnectionGuard.h"
#include "receivepolicy/MessageGuard.h"
#include "receiveservice/smtp/amReceiveSocketConnection.h"
#include "receiveservice/smtp/amSMTP_CommandParser.h"
#include "receiveservice/smtp/amSMTP_CommandParser_State_Chunking.h"
#include "receiveservice/smtp/amSMTP_Command_DATA.h"
#include "receiveservice/smtp/amSMTP_ResponseFactory.h"
#include "receiveservice/smtp/amSMTP_ServerConfig.h"

namespace {

const char kNotRecognized[] = "Command not recognized";
const char kBadSequence[] = "Bad Sequence of Commands";

bool IsDigits(const std::string& text) {
  // Empty text does not count as digits, so a missing size fails.
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The words of `text`, split at runs of blanks.
std::vector<std::string> Words(const std::string& text) {
  // Only spaces separate words, and runs of them give no empty words: "  10   LAST " yields "10"
  // and "LAST".
  std::vector<std::string> words;
  size_t at = text.find_first_not_of(' ');
  while (at != std::string::npos) {
    const size_t end = text.find(' ', at);
    words.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end == std::string::npos ? end : text.find_first_not_of(' ', end);
  }
  return words;
}

}  // namespace

bool amSMTP_Command_BDAT::ParseArguments(const CBufferEx<char>& arguments, long long& size, bool& last) {
  // Accepts only a size and an optional LAST in any letter case. On any failure, size stays -1 and
  // last stays false.
  size = -1;
  last = false;
  const std::vector<std::string> words = Words(std::string(arguments.View()));
  if (words.empty() || words.size() > 2 || !IsDigits(words[0])) return false;
  if (words.size() == 2) {
    CBufferEx<char> marker(words[1].c_str());
    marker.MakeUpper();
    if (marker != "LAST") return false;
    last = true;
  }
  // strtoll reports a size above LLONG_MAX with ERANGE, and that makes a syntax error here.
  // AnnouncedOctets can still read such a size while it fits in 64 unsigned bits.
  errno = 0;
  const long long value = std::strtoll(words[0].c_str(), nullptr, 10);
  if (errno == ERANGE) return false;
  size = value;
  return true;
}

std::optional<uint64_t> amSMTP_Command_BDAT::AnnouncedOctets(const CBufferEx<char>& arguments) {
  // Reads only the first word, so the chunk can be skipped even when the rest of the line is
  // refused.
  const std::vector<std::string> words = Words(std::string(arguments.View()));
  if (words.empty() || !IsDigits(words[0])) return std::nullopt;
  uint64_t octets = 0;
  for (const char digit : words[0]) {
    // Stops before multiplying and adding could wrap past UINT64_MAX; such a size counts as
    // unreadable.
    if (octets > (UINT64_MAX - 9) / 10) return std::nullopt;
    octets = octets * 10 + static_cast<uint64_t>(digit - '0');
  }
  return octets;
}

std::unique_ptr<amSMTP_Response> amSMTP_Command_BDAT::RefuseUnreadableSize(amReceiveSocketConnection& conn) {
  std::unique_ptr<amSMTP_Response> reply = amSMTP_ResponseFactory::Instance().Create(501, "Syntax error");
  // WaitForCommand uses this reply when a BDAT's chunk size cannot be read, because the chunk's
  // octets could not be skipped.
  reply->SetHangUp();
  conn.NotifyRefusal(refusal::kOther, *reply);
  return reply;
}

std::unique_ptr<amSMTP_Response> amSMTP_Command_BDAT::ProcessCommand(amReceiveSocketConnection& conn) {
  amSMTP_CommandParserData& data = conn.GetParserData();
  amSMTP_ResponseFactory& factory = amSMTP_ResponseFactory::Instance();
  // While lastChunk is set, any further BDAT gets 503.
  if (data.lastChunk != 0) return factory.Create(503, kBadSequence);
  if (!conn.GetConfig()->config.isChunkingEnabled()) return factory.Create(500, kNotRecognized);
  long long size = -1;
  bool last = false;
  if (!ParseArguments(arguments, size, last)) return factory.Create(501, "Syntax error");
  // Set before the size is judged: after a refused "BDAT 0 LAST" no further chunk belongs to this message.
  data.lastChunk = last ? 1 : 0;
  // A zero size is accepted only as "BDAT 0 LAST" closing a message that already has octets. "BDAT
  // 0" and a first "BDAT 0 LAST" get 500. Negative sizes never reach here, since ParseArguments
  // takes digits only.
  if (size <= 0 && !(size == 0 && last && data.messageOctets != 0)) return factory.Create(500, kNotRecognized);
  // Only a session greeted with EHLO may use BDAT, and this check comes after the size check.
  if ((data.helloFlags & amSMTP_CommandParserData::kHelloEhlo) == 0) return factory.Create(503, kBadSequence);
  // Without a sender the refusal comes before the size is judged; it is logged as DATA's is.
  if (data.mailAccepted == 0) return amSMTP_Command_DATA::CheckSender(conn);

  MessageGuard& guard = data.messageGuard;
  // The announced chunk; the message as a whole is checked as its octets arrive.
  guard.updateFileSize(static_cast<uint64_t>(size));
  const int state = guard.getBlockState();
  if (state == MessageGuard::MSG_TOO_BIG || state == MessageGuard::MSG_CONNECTION_DATA_EXCEEDED ||
      state == MessageGuard::MSG_CONNECTION_DATA_EXCEEDED_ALONE) {
    conn.GetParser().TraceSessionError(L"Blocking Message because size limit exceeded");
    // The message is abandoned: its file is closed and the temporary file removed. A file already
    // gone (ENOENT) is not an error, and emptying the path keeps it from being removed twice.
    data.m_bDone = 1;
    if (conn.IsFileOpen()) conn.CloseFile();
    if (data.tempFilePath.GetLength() != 0) {
      const std::string path = amwin::ToUtf8(data.tempFilePath.GetString());
      if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        Tracer::TraceError("amSMTP_Command_BDAT::ProcessCommand[%s]: Err = %d\n", path.c_str(), errno);
      }
      data.tempFilePath.SetLength(0);
    }
    std::unique_ptr<amSMTP_Response> reply = factory.Create(
        552, "%s is configured to reject this message as it exceeds system limits", conn.GetConfig()->serverName.GetString());
    // 552 is closing but not below 500, so SendResponse keeps the session open for QUIT only.
    reply->SetClose();
    conn.NotifyRefusal(refusal::kLimit, *reply);
    return reply;
  }
  if (!conn.IsFileOpen()) {
    std::unique_ptr<amSMTP_Response> refusal = amSMTP_Command_DATA::OpenMessageFile(conn);
    if (refusal) {
      // A failed open clears lastChunk, so a later BDAT is not refused as out of sequence. A 452
      // is made closing and, being below 500, ends the session once it has been written.
      data.lastChunk = 0;
      if (refusal->GetCode() == 452) {
        refusal->SetClose();
        conn.NotifyRefusal(refusal::kOther, *refusal);
      }
      return refusal;
    }
  }
  // Only peers other than a trusted-source relay are logged here; a trusted relay gets the
  // bdatTransfer mark instead.
  if (conn.GetGuard().getConnectionClassification() != ConnectionGuard::TRUE_SOURCE_RELAY) {
    conn.LogDeniedConnection(refusal::kAccepted, L"Message transfer initiated using BDAT", false);
  } else {
    data.bdatTransfer = 1;
  }
  amSMTP_CommandParser& parser = conn.GetParser();
  // No reply is returned. WaitForCommand finds none queued and hands over to the chunking state
  // registered here, which takes the announced octets.
  parser.SetNextState(std::make_unique<amSMTP_CommandParser_State_Chunking>(&parser, static_cast<uint64_t>(size)));
  return nullptr;
}
