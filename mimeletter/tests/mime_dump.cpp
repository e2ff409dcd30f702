// Opens a message file, demimes it into a work folder and prints its part tree, one JSON object a line in
// pre-order: depth, type flags, content type, charset, declared name, part file, "ParseResult" and
// "DigitallyManaged". Used by the comparisons with Python's email package and GMime.
//
// Usage: mime_dump MESSAGE_FILE WORK_FOLDER
//        mime_dump --envelope MESSAGE_FILE WORK_FOLDER   (one object: sender, recipients, connecting IP, GUID)
#include <clocale>
#include <cstdio>
#include <string>

#include "family/bytebuf/TextConvert.h"
#include "family/propstore/IDataStore.h"
#include "mimeletter/CAttachment.h"
#include "mimeletter/CTextMimeContent.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/CPropertyDataStore.h"
#include "mimeletter/CZmlException.h"
#include "platform/win/Utf8.h"

namespace {

std::string Json(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string Utf8(const CStringW& text) { return amwin::ToStrictUtf8(text.GetStdString()); }

int Depth(IAttachment* part) {
  int depth = 0;
  for (IAttachment* parent = part->FindImmediateParent(); parent != nullptr; parent = parent->FindImmediateParent()) {
    ++depth;
  }
  return depth;
}

}  // namespace

int PrintEnvelope(const char* file, const char* work) {
  CMimeLetter2 message(CStringW(amwin::FromUtf8(file).c_str()), CStringW(amwin::FromUtf8(work).c_str()), nullptr, 0, 0);
  std::string recipients;
  CRecipient recipient;
  for (int i = 0; message.GetToRecip(i, recipient); ++i) {
    recipients += (i > 0 ? ", " : "") + Json(recipient.GetAddress().GetData());
  }
  CStringW guid;
  message.GetMessageGUID(guid);
  std::printf("{\"sender\": %s, \"recipients\": [%s], \"count\": %d, \"ip\": %s, \"guid\": %s}\n",
              Json(amwin::ToUtf8(message.GetSenderAddress().View())).c_str(), recipients.c_str(), message.NumRecips(),
              Json(message.GetXIPAddress().GetData()).c_str(), Json(Utf8(guid)).c_str());
  return 0;
}

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  if (argc == 4 && std::string(argv[1]) == "--envelope") return PrintEnvelope(argv[2], argv[3]);
  if (argc != 3) {
    std::fprintf(stderr, "usage: mime_dump MESSAGE_FILE WORK_FOLDER\n");
    return 2;
  }
  CMimeLetter2 message(CStringW(amwin::FromUtf8(argv[1]).c_str()), CStringW(amwin::FromUtf8(argv[2]).c_str()),
                       nullptr, 0, 0);
  IAttachment* head = nullptr;
  try {
    head = message.GetAttachmentHead();
  } catch (const CZmlException& failed) {
    std::fprintf(stderr, "mime_dump: %s\n", Utf8(failed.GetErrorMessage()).c_str());
    return 1;
  }
  for (IAttachment* part = head; part != nullptr; part = part->GetNextAttachment()) {
    auto* att = static_cast<CAttachment*>(part);
    CBufferEx<char> type;
    att->GetContentField().GetSimpleContentType(type);
    // Body text is decoded by a text agent (the type flag 0x100 goes when a message is grafted into a part).
    const bool bodyText = att->GetHandler() != nullptr && att->GetHandler()->IsKindOf(RUNTIME_CLASS(CTextMimeContent));
    int parseResult = 0;
    int managed = 0;
    ReadDataStoreInt(part->GetDataStore(), L"ParseResult", parseResult, 0);
    ReadDataStoreInt(part->GetDataStore(), L"DigitallyManaged", managed, 0);
    std::printf("{\"depth\": %d, \"flags\": %u, \"type\": %s, \"ctype\": %d, \"subtype\": %d, \"charset\": %s, "
                "\"name\": %s, \"path\": %s, \"parse\": %d, \"managed\": %d, \"text\": %d}\n",
                Depth(part), part->GetType(), Json(type.GetData()).c_str(), part->GetCType(), part->GetSubType(),
                Json(att->GetCharset().GetData()).c_str(), Json(Utf8(part->GetDeclaredName())).c_str(),
                Json(Utf8(part->GetFullPath())).c_str(), parseResult, managed, bodyText ? 1 : 0);
  }
  return 0;
}
