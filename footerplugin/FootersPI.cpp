// The footer rule's run on one message: expansion, domain matching and the split of outside recipients.
#include "footerplugin/FootersPI.h"

#include <memory>
#include <string>

#include "family/bytebuf/TextConvert.h"
#include "family/kyr/FerrinFile.h"
#include "family/kyr/UniqueFileName.h"
#include "family/propstore/IDataStore.h"
#include "family/qelplatform/Tracer.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/CRecipArray.h"
#include "mimeletter/MimeWriter.h"
#include "platform/afx/CException.h"
#include "platform/win/Utf8.h"
#include "footerplugin/CExchangeDN.h"
#include "footerplugin/FooterFiles.h"

// The rules host creates the rule object by name through this dynamic-creation entry.
IMPLEMENT_DYNCREATE(FootersPI, PlugIn)

namespace {

// Copies exactly GetLength() characters, so the result does not depend on a terminating null in
// the buffer.
CString ToCString(const CBufferEx<wchar_t>& text) { return CString(text.GetData(), text.GetLength()); }

// Trace calls take narrow strings, so paths go through UTF-8 before they are printed.
std::string Utf8(const CString& text) { return amwin::ToUtf8(text.GetStdString()); }

}  // namespace

FootersPI::FootersPI() = default;

FootersPI::~FootersPI() = default;

// LocalAdmin is read from the private store before the record loads. The record drops its
// directory profiles before Load, so a reload starts without those from an earlier load.
int FootersPI::LoadConfigParms(IDataStore* store) {
  if (store == nullptr) return 0;
  LocalAdmin = ReadPrivateString(L"LocalAdmin");
  m_Footer.ForgetDirectoryProfiles();
  return m_Footer.Load(store);
}

void FootersPI::Clear() {
  // Without a data object there is nothing to reset and Clear does nothing.
  if (GetDataObject() != nullptr) GetDataObject()->Reset();
}

// The private store is owned by the unique_ptr and deleted on return. Only item 0 of the value is
// read. The text is empty when there is no store, the key is missing or the value is null.
CString FootersPI::ReadPrivateString(const wchar_t* key) const {
  std::unique_ptr<IDataStore> store(GetExtPrivateDS(0));
  CString text;
  IDataStoreData* value = nullptr;
  if (store != nullptr && store->GetData(key, value) && value != nullptr) value->ItemString(0, text);
  return text;
}

// Objects that are not a CMimeLetter2 pass through untouched. This method only ever sets
// m_bExchangeMode and never clears it.
Movement FootersPI::Execute(CObject* object) {
  Tracer::TraceLocation("FootersPI Execute\n");
  auto* message = dynamic_cast<CMimeLetter2*>(object);
  if (message == nullptr) {
    Tracer::TraceError("FootersPI: the object given is no message\n");
    return MOVEMENT_CONTINUE;
  }
  if (message->GetMimeLetterType() == 4) m_bExchangeMode = 1;

  const CString sender = ToCString(message->GetSenderAddress());
  // An empty domain puts the footer on every message. A sender inside the domain gets it for all
  // recipients, with no split.
  if (m_Footer.GetDomainName().IsEmpty() || MatchUser(sender) == 1) {
    AddFooter(message);
    return MOVEMENT_CONTINUE;
  }
  CRecipArray outside;
  CRecipient recipient;
  // GetToRecip fills `recipient` until it returns false. Narrow addresses are widened with "" as
  // the fallback, and each one outside the domain is collected.
  for (int index = 0; message->GetToRecip(index, recipient); ++index) {
    const CString address = ToCString(A2WEX(recipient.GetAddress(), ""));
    if (MatchUser(address) == 0) outside += recipient;
  }
  // Example: with 3 recipients and 1 outside, that one is split off and the other 2 get the
  // footer. With 3 outside, the message is left alone. With 0 outside, or in exchange mode, every
  // recipient gets the footer.
  const int n = static_cast<int>(outside.GetSize());
  const int total = message->NumRecips();
  if (n == total) return MOVEMENT_CONTINUE;  // nobody inside the domain: nothing to add
  if (n == 0 || m_bExchangeMode != 0) {
    AddFooter(message);
    return MOVEMENT_CONTINUE;
  }
  // The text is made before the split: its $R names every recipient the message came with.
  const CString text = ExpandFooterText(message);
  // Without a safe split the outside recipients would get the footer too: then the message is left alone.
  if (!SplitOff(*message, outside)) return MOVEMENT_CONTINUE;
  // The text made before the split is added to the message, which now holds only the recipients
  // inside the domain.
  AddFooter(message, text);
  return MOVEMENT_CONTINUE;
}

// The steps run in this order: find a free name, build the outside copy in memory, write it,
// rename it to ".msg" without replacing, and only then remove the recipients. A failure before the
// last step leaves the message as it was.
bool FootersPI::SplitOff(CMimeLetter2& message, const CRecipArray& outside) {
  const CString messagePath = message.GetFilePath();
  CString splitFile;
  GetSplitFile(messagePath, splitFile);
  if (splitFile.IsEmpty()) {
    Tracer::TraceError("FootersPI: no split file name beside %s\n", Utf8(messagePath).c_str());
    return false;
  }
  CBufferEx<char> bytes;
  try {
    // The copy is read from the message's stored file and given only the outside recipients. Any
    // CException while reading or serialising ends in the catch, before any file is written.
    CMimeLetter2 copy(messagePath, message.GetWorkDir(), nullptr, 1, 0);
    copy.ClearRecipientList();
    for (INT_PTR i = 0; i < outside.GetSize(); ++i) {
      CRecipient recipient = outside[i];
      copy.AddRecipient(recipient);
    }
    bytes << copy;
  } catch (const CException& e) {
    Tracer::TraceError("FootersPI: cannot read %s for the split: %s\n", Utf8(messagePath).c_str(),
                       footerfiles::ExceptionText(e).c_str());
    return false;
  }
  // Only the text after the last dot is replaced: "…\__sX.tmp" becomes "…\__sX.msg". A name
  // without a dot gets ".msg" appended.
  const int dot = splitFile.ReverseFind(L'.');
  const CString finalName = (dot >= 0 ? splitFile.Left(dot) : splitFile) + L".msg";
  std::string error;
  if (!footerfiles::WriteNewFile(splitFile, bytes, error) ||
      !footerfiles::MoveWithoutReplacing(splitFile, finalName, error)) {
    Tracer::TraceError("FootersPI: split of %s failed, all recipients stay: %s\n", Utf8(messagePath).c_str(),
                       error.c_str());
    return false;
  }
  // Recipients are removed only once the moved file exists under its final name.
  for (INT_PTR i = 0; i < outside.GetSize(); ++i) {
    CRecipient recipient = outside[i];
    message.RemoveRecipient(recipient);
  }
  return true;
}

int FootersPI::MatchUser(const wchar_t* address) {
  if (address == nullptr) return 0;
  if (m_bExchangeMode != 0 && IsExchangeAddress(address) == 1) return MatchExchangeUser(address);
  const CString text(address);
  const int at = text.Find(L'@');
  if (at < 0) return 0;
  return text.Mid(at + 1).CompareNoCase(m_Footer.GetDomainName()) == 0 ? 1 : 0;
}

// The check runs on a lowered copy, so "/O=" counts as "/o=". Any '@' marks an SMTP address and
// gives 0. For example, "/O=Org/OU=Site/CN=ann" gives 1.
int FootersPI::IsExchangeAddress(const wchar_t* address) {
  if (address == nullptr) return 0;
  CString lowered(address);
  lowered.MakeLower();
  if (lowered.Find(L'@') >= 0) return 0;
  return (lowered.Find(L"/o=") >= 0 || lowered.Find(L"/ou=") >= 0 || lowered.Find(L"/cn=") >= 0) ? 1 : 0;
}

// The domain's parts narrow the match in order. A non-empty organisation must equal the user's,
// ignoring case. An empty org unit or common name in the domain matches anything below it. An
// empty domain organisation matches no one.
int FootersPI::MatchExchangeUser(const wchar_t* address) {
  const CExchangeDN user(address != nullptr ? CString(address) : CString());
  const CExchangeDN domain(m_Footer.GetDomainName());
  if (domain.GetOrganisation().IsEmpty() || domain.GetOrganisation().CompareNoCase(user.GetOrganisation()) != 0) {
    return 0;
  }
  if (domain.GetOrgUnit().IsEmpty()) return 1;
  if (domain.GetOrgUnit().CompareNoCase(user.GetOrgUnit()) != 0) return 0;
  if (domain.GetCommonName().IsEmpty()) return 1;
  return domain.GetCommonName().CompareNoCase(user.GetCommonName()) == 0 ? 1 : 0;
}

// `out` is emptied first, so any failed step leaves it empty. The unique name is joined to the
// folder exactly as FerrinSplitFile returned it, with no separator added.
void FootersPI::GetSplitFile(const wchar_t* messagePath, CString& out) {
  out.Empty();
  std::wstring folder, name, extension;
  FerrinSplitFile(messagePath, folder, name, extension);
  std::wstring unique;
  if (!GenerateUniqueFileName(unique, folder.c_str(), L"__s", L"tmp")) return;
  std::wstring path = folder + unique;
  if (!MakeShorterIfExceedMaxLen(path)) return;
  out = CString(path.c_str());
}
