// Opens a stored message as a rule does and prints what the message model's classifier made of each part, one
// line a part: declared name, "CLASSIFY_TYPE", "AttClassifyMethod", "DecodedTempClassifyType" and
// "DecodedTempClassifyMethod", separated by tabs. The installation root (AM_ROOT) decides which classifier and
// decomposition engine the model finds.
//
// Usage: classify_parts MESSAGE_FILE WORK_FOLDER
#include <clocale>
#include <cstdio>
#include <string>

#include "mimeletter/CAttachment.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/CPropertyDataStore.h"
#include "platform/afx/CException.h"
#include "platform/win/Utf8.h"

namespace {

std::string Utf8(const CStringW& text) { return amwin::ToStrictUtf8(text.GetStdString()); }

CStringW StoreText(IAttachment* part, const wchar_t* key) {
  CStringW value;
  ReadDataStoreString(part->GetDataStore(), key, value, L"");
  return value;
}

int StoreInt(IAttachment* part, const wchar_t* key) {
  int value = 0;
  ReadDataStoreInt(part->GetDataStore(), key, value, 0);
  return value;
}

void Print(IAttachment* head) {
  for (IAttachment* part = head; part != nullptr; part = part->GetNextAttachment()) {
    std::printf("%s\t%s\t%d\t%s\t%d\n", Utf8(part->GetDeclaredName()).c_str(), Utf8(part->GetClassifyType()).c_str(),
                StoreInt(part, L"AttClassifyMethod"), Utf8(StoreText(part, L"DecodedTempClassifyType")).c_str(),
                StoreInt(part, L"DecodedTempClassifyMethod"));
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  if (argc != 3) {
    std::fprintf(stderr, "usage: classify_parts MESSAGE_FILE WORK_FOLDER\n");
    return 2;
  }
  try {
    CMimeLetter2 message(CStringW(amwin::FromUtf8(argv[1]).c_str()), CStringW(amwin::FromUtf8(argv[2]).c_str()),
                         nullptr, 0, 0);
    Print(message.GetAttachmentHead());
  } catch (const CException&) {
    std::fprintf(stderr, "classify_parts: cannot read %s\n", argv[1]);
    return 1;
  }
  return 0;
}
