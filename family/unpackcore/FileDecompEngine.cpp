// The identification order: structure first, then signatures, then markup.
#include "family/unpackcore/FileDecompEngine.h"

#include <cwctype>

#include "family/unpackcore/ContainerIdentifier.h"
#include "family/unpackcore/ExecutableIdentifier.h"
#include "family/unpackcore/FileHead.h"
#include "family/unpackcore/FileIds.h"
#include "family/unpackcore/PdfInspector.h"
#include "family/unpackcore/SignatureIdentifier.h"

namespace unpackcore {

bool FileDecompEngine::GetFileID(const char* utf8Path, int32_t* fileId) {
  if (utf8Path == nullptr || fileId == nullptr) return false;
  try {
    FileHead file(utf8Path);
    // Length is the size of the head that was read, so an empty file gives 0 and is not
    // identified.
    if (!file.Valid() || file.Length() == 0) return false;
    int32_t id = 0;
    // The first identifier that answers sets the ID. The PDF check runs last, so a file that also
    // passes the HTML sniff is reported as HTML.
    if (IdentifyCompoundFile(file, id) || IdentifyZip(file, m_extensionIds, id) || IdentifyExecutable(file, id) ||
        IdentifyArchive(file, id) || IdentifyHtml(file, id)) {
      *fileId = id;
      return true;
    }
    if (IsPdf(file)) {
      *fileId = FileId::kPdf;
      return true;
    }
    return false;
  } catch (...) {
    // Nothing may leave the engine; a file that breaks a reader is simply not identified.
    return false;
  }
}

// The key is lower-cased one wchar_t at a time with towlower. Registering the same extension again
// replaces the earlier ID, and a null or empty extension is ignored.
void FileDecompEngine::RegisterCommonExtension(int32_t fileId, const wchar_t* extension) {
  if (extension == nullptr || *extension == L'\0') return;
  std::wstring key(extension);
  for (wchar_t& c : key) c = static_cast<wchar_t>(std::towlower(c));
  m_extensionIds[key] = fileId;
}

int32_t FileDecompEngine::GetFileState(const char* utf8Path) {
  if (utf8Path == nullptr) return kStateNone;
  try {
    FileHead file(utf8Path);
    if (!file.Valid()) return kStateNone;
    int32_t id = 0;
    // Any of the three tests marks the file. A compound file counts only when its ID is the
    // encrypted Open XML one, and the PDF test runs only on files that carry the PDF signature.
    const bool encrypted = (IsPdf(file) && IsEncryptedPdf(file)) || IsEncryptedZip(file) ||
                           (IdentifyCompoundFile(file, id) && id == FileId::kEncryptedOpenXml);
    return encrypted ? kStatePasswordProtected : kStateNone;
  } catch (...) {
    return kStateNone;
  }
}

}  // namespace unpackcore
