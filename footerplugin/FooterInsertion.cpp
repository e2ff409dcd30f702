// Putting the rule's text onto a message as footer or banner, in an HTML and (for plain texts) a plain
// variant, merged with or replacing what the message already carries; signed or encrypted content is kept
// whole in an attached message/rfc822 part.
#include <memory>
#include <string>

#include "family/kyr/FerrinFile.h"
#include "family/propstore/IDataStore.h"
#include "family/qelplatform/Tracer.h"
#include "footerplugin/FooterFiles.h"
#include "footerplugin/FootersPI.h"
#include "mimeletter/CAttachment.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/IAttachment.h"
#include "mimeletter/MimeWriter.h"
#include "platform/afx/CException.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinFile.h"

namespace {

CString ToCString(const CBufferEx<wchar_t>& text) { return CString(text.GetData(), text.GetLength()); }
CBufferEx<wchar_t> ToBuffer(const CString& text) { return CBufferEx<wchar_t>(text.GetString()); }

std::string Utf8(const CString& text) { return amwin::ToUtf8(text.GetStdString()); }

// Every line break ("\r\n", a lone "\n" or a lone "\r") becomes "<br>\r\n".
CString HtmlLineBreaks(const CString& text) {
  CString out;
  for (int i = 0; i < text.GetLength(); ++i) {
    const wchar_t c = text[i];
    if (c == L'\r' || c == L'\n') {
      if (c == L'\r' && i + 1 < text.GetLength() && text[i + 1] == L'\n') ++i;
      out += L"<br>\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

// The embedded copy's name: the stored message's name with ".pro", ".msg", ".tnf" or ".pnf" (any case)
// turned into ".eml"; any other name is kept.
CString EmbeddedName(const CString& name) {
  static const wchar_t* const kSuffixes[] = {L".pro", L".msg", L".tnf", L".pnf"};
  for (const wchar_t* suffix : kSuffixes) {
    const int length = 4;
    if (name.GetLength() >= length && name.Right(length).CompareNoCase(suffix) == 0) {
      return name.Left(name.GetLength() - length) + L".eml";
    }
  }
  return name;
}

int ReadInt(IDataStore* store, const wchar_t* key) {
  IDataStoreData* value = nullptr;
  int number = 0;
  if (store != nullptr && store->GetData(key, value) && value != nullptr) value->ItemInt(0, number);
  return number;
}

}  // namespace

CString FootersPI::ReplaceSpecialChars(CString text) {
  text.Replace(L"&", L"&amp;");
  text.Replace(L"\"", L"&quot;");
  text.Replace(L"'", L"&#39;");
  text.Replace(L">", L"&gt;");
  text.Replace(L"<", L"&lt;");
  return text;
}

int FootersPI::HasDigitallyManagedPart(IAttachment* head) {
  IAttachment* part = head;
  while (part != nullptr) {
    if (part->IsType(attflag::kHeaderPseudoPart) || part->IsType(attflag::kBodyText)) {
      if (ReadInt(part->GetDataStore(), L"DigitallyManaged") > 0) return 1;
      part = part->GetNextAttachment();
    } else if (part->IsCType(IAttType::multipart)) {
      part = part->GetNextAttachment();
    } else {
      part = part->GetNextStructuredAtt();
    }
  }
  return 0;
}

void FootersPI::AddFooter(CMimeLetter2* message) { AddFooter(message, std::nullopt); }

void FootersPI::AddFooter(CMimeLetter2* message, const std::optional<CString>& expanded) {
  if (message == nullptr || !message->HasBody()) return;
  IAttachment* head = message->GetAttachmentHead();
  const bool managed = head != nullptr && HasDigitallyManagedPart(head) == 1;
  const int h = m_Footer.IsHTML();
  const bool banner = m_Footer.IsAddAsBanner();
  // This message's text goes onto this message only: the settings keep the text as configured.
  CString text = expanded ? *expanded : ExpandFooterText(message);
  const bool override = m_Footer.IsOverrideFooters();
  if (text.IsEmpty()) return;

  // Signed or encrypted content goes whole into an attached copy; everything that copy needs is made before
  // the first part is removed, so a failure leaves the message as it came.
  CString embeddedPath;
  if (managed) {
    if (!PrepareDigitallyManaged(*message, embeddedPath)) return;
    while (IAttachment* next = head->GetNextAttachment()) message->DeleteAttachment(next);
    // Attached before the texts are set: a message of nothing but its head cannot take a new body.
    AttachEmbedded(*message, embeddedPath);
  }

  const CString html = h == 1 ? text : HtmlLineBreaks(ReplaceSpecialChars(text));
  if (banner) {
    const CString old = ToCString(message->GetHTMLBanner());
    message->SetHTMLBanner(ToBuffer(!override && !old.IsEmpty() ? old + L"<P>" + html + L"</P>" : html));
    if (h == 0) {
      text += L"\r\n";
      const CString oldPlain = ToCString(message->GetBanner());
      message->SetBanner(ToBuffer(!override && !oldPlain.IsEmpty() ? oldPlain + L"\r\n" + text : text));
    }
  } else {
    const CString old = ToCString(message->GetHTMLFooter());
    message->SetHTMLFooter(ToBuffer(!override && !old.IsEmpty() ? old + L"<P>" + html + L"</P>" : html));
    if (h == 0) {
      const CString oldPlain = ToCString(message->GetFooter());
      message->SetFooter(ToBuffer(!override && !oldPlain.IsEmpty() ? oldPlain + L"\r\n" + text : text));
    }
  }
}

bool FootersPI::PrepareDigitallyManaged(CMimeLetter2& message, CString& embeddedPath) {
  const CString workDirectory = ReadPrivateString(L"WorkDirectory");
  if (workDirectory.IsEmpty()) {
    Tracer::TraceError("FootersPI: no \"WorkDirectory\" for the signed or encrypted message %s; left unchanged\n",
                       Utf8(message.GetFilePath()).c_str());
    return false;
  }
  const std::wstring reserved =
      FerrinChangeFileIfExist((workDirectory + EmbeddedName(message.GetFileName())).GetString(), true);
  if (reserved.empty()) {
    Tracer::TraceError("FootersPI: no free file in %s for the embedded message; left unchanged\n",
                       Utf8(workDirectory).c_str());
    return false;
  }
  embeddedPath = CString(reserved.c_str());
  CBufferEx<char> bytes;
  try {
    CMimeLetter2 copy(message.GetFilePath(), message.GetWorkDir(), nullptr, 1, 0);
    copy.GetAttachmentHead();
    bytes < copy;
  } catch (const CException& e) {
    Tracer::TraceError("FootersPI: cannot read %s for embedding: %s\n", Utf8(message.GetFilePath()).c_str(),
                       footerfiles::ExceptionText(e).c_str());
    DeleteFileW(embeddedPath);
    return false;
  }
  std::string error;
  if (!footerfiles::WriteReservedFile(embeddedPath, bytes, error)) {
    Tracer::TraceError("FootersPI: cannot write the embedded message: %s\n", error.c_str());
    return false;
  }
  return true;
}

void FootersPI::AttachEmbedded(CMimeLetter2& message, const CString& embeddedPath) {
  // The message takes the file into its part folder as the part is appended: none of it stays in the work folder.
  message += *new CAttachment(embeddedPath, "binary", "message/rfc822", 0, &message, 0, 0);
}
