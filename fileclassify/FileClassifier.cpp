// The classification chain.
#include "fileclassify/FileClassifier.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <exception>

#include "family/qelplatform/Tracer.h"
#include "family/unpackcore/FileIds.h"
#include "fileclassify/CClassifyLogicAbs.h"
#include "fileclassify/FerrinClassifyInterfaces.h"
#include "platform/win/OwnedFd.h"

namespace {

// The compound-file signature. The class-ID step and the engine step open a storage only when the
// head starts with these eight bytes.
constexpr uint8_t kCompoundSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// RemapFileId reads at most this many bytes from the start of the file.
constexpr size_t kRemapWindow = 8192;

// Only stat success is tested here, not read permission; a file that stat's but cannot be read
// still goes through the chain.
bool Readable(const std::string& utf8Path) {
  struct stat status {};
  return ::stat(utf8Path.c_str(), &status) == 0;
}

std::wstring ClsidText(const CLSID& clsid) {
  wchar_t text[40] = {};
  // A braced GUID is 38 characters plus the terminator, so 40 is enough.
  StringFromGUID2(clsid, text, 40);
  return text;
}

}  // namespace

// Only kRecordData is re-checked; every other ID passes through unchanged. A file that cannot be
// opened also keeps its ID.
int32_t FileClassifier::RemapFileId(int32_t fileId, const std::string& utf8Path) {
  if (fileId != unpackcore::FileId::kRecordData) return fileId;
  amwin::kobj::OwnedFd fd(::open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.Valid()) return fileId;
  uint8_t window[kRemapWindow];
  const ssize_t got = ::pread(fd.Get(), window, sizeof(window), 0);
  // A failed read (-1) or fewer than eight bytes gives kUnknownData.
  if (got < 8) return unpackcore::FileId::kUnknownData;
  // Fixed-size records repeat their leading word; anything else is unknown data.
  for (ssize_t at = 4; at + 4 <= got; at += 4) {
    if (std::memcmp(window, window + at, 4) == 0) return fileId;
  }
  return unpackcore::FileId::kUnknownData;
}

HRESULT FileClassifier::GetFileType(const std::wstring& file, std::wstring& type) {
  // Reset first so that a failed or empty classification reports kClassifyNone.
  m_method = kClassifyNone;
  FileProbe probe(file);
  if (!Readable(probe.Utf8Path())) {
    Tracer::TraceError(L"File Classification: unable to access file %s\n", file.c_str());
    return E_INVALIDARG;
  }
  // An engine answer ends the chain; EngineStep remembers the result itself.
  if (EngineStep(probe, type)) return S_OK;
  const CFileType* found = ClassIdStep(probe);
  // A critical extension is consulted only when the class-ID step finds nothing, and it outranks
  // magic numbers.
  if (found == nullptr && (found = m_table->FindByCriticalExtension(probe.Extension())) != nullptr) {
    m_method = kClassifyExtension;
  }
  if (found == nullptr) found = MagicStep(probe, true);
  if (found == nullptr) found = LogicStep(probe);
  if (found == nullptr) found = ExtensionStep(probe);
  // Finding nothing is remembered too, so IsKindOf on the same file answers S_FALSE without
  // running the chain again.
  if (found == nullptr) {
    Remember(file, nullptr, std::wstring());
    return S_FALSE;
  }
  // Here the sub-type checks get file ID 0 and no engine, unlike in EngineStep.
  const std::wstring suffix = CheckSubTypes(found, probe, 0, nullptr);
  Remember(file, found, suffix);
  // For example "word" plus "\password" gives "word\password".
  type = found->GetName() + suffix;
  return S_OK;
}

bool FileClassifier::EngineStep(FileProbe& probe, std::wstring& type) {
  // With no engine the step just fails, and the rest of the chain decides.
  if (m_engine == nullptr) {
    Tracer::TraceLocation(L"File Classification: unable to access document classification engine\n");
    return false;
  }
  int32_t fileId = 0;
  // A failed GetFileID, or an ID the table maps to no name, falls through to the rest of the
  // chain.
  if (!m_engine->GetFileID(probe.Utf8Path().c_str(), &fileId)) return false;
  fileId = RemapFileId(fileId, probe.Utf8Path());
  std::wstring name = m_table->FindFileIdType(fileId);
  if (name.empty()) return false;
  m_method = kClassifyEngine;
  // The storage is opened only for compound files, so content checks on other files get a null
  // storage.
  if (probe.HeadLength() >= 8 && std::memcmp(probe.Head(), kCompoundSignature, 8) == 0) OpenStorage(probe);
  // The mapped name may not be a file type in the table. Then no sub-type or secondary checks run,
  // yet the name is still returned.
  const CFileType* found = m_table->FindFileType(name);
  std::wstring suffix;
  if (found != nullptr) {
    suffix = CheckSubTypes(found, probe, fileId, m_engine);
    // Secondary types are tried only when no sub-type matched. The result is looked up again and
    // may be null, which Remember records as no type.
    if (suffix.empty()) {
      name = CheckSecondaryTypes(found, probe, fileId, name);
      found = m_table->FindFileType(name);
    }
  }
  Remember(probe.Path(), found, suffix);
  type = name + suffix;
  return true;
}

void FileClassifier::OpenStorage(FileProbe& probe) {
  // A read-only, transacted open that denies no sharing. A failure is only traced: the storage
  // stays null and the checks run without it.
  const HRESULT hr = StgOpenStorage(probe.Path().c_str(), nullptr, STGM_READ | STGM_TRANSACTED | STGM_SHARE_DENY_NONE,
                                    nullptr, 0, probe.StorageOut());
  if (SUCCEEDED(hr)) return;
  // These three codes are traced as access denied; every other failure gets the general message.
  if (hr == STG_E_ACCESSDENIED || hr == STG_E_SHAREVIOLATION || hr == STG_E_LOCKVIOLATION) {
    Tracer::TraceError(L"CLASSIFY ERROR: Error opening OLE storage file - access denied: 0x%08x\n",
                       static_cast<unsigned>(hr));
  } else {
    Tracer::TraceError(L"CLASSIFY ERROR: Error opening OLE storage file: 0x%08x\n", static_cast<unsigned>(hr));
  }
}

const CFileType* FileClassifier::ClassIdStep(FileProbe& probe) {
  // StgIsStorageFile looks at the same eight bytes, so the head decides without a second read.
  if (probe.HeadLength() < 8 || std::memcmp(probe.Head(), kCompoundSignature, 8) != 0) return nullptr;
  // A compound file defaults to the table's "olefile" type, which is null when the table has no
  // such type.
  const CFileType* found = m_table->FindFileType(L"olefile");
  OpenStorage(probe);
  STATSTG stat{};
  // When the storage cannot be opened or Stat fails, the "olefile" default stands.
  if (probe.Storage() != nullptr && SUCCEEDED(probe.Storage()->Stat(&stat, STATFLAG_NONAME))) {
    // A null class ID makes this step return nothing, leaving the later steps to decide. An
    // unknown class ID keeps "olefile".
    if (stat.clsid == GUID_NULL) {
      found = nullptr;
    } else if (const CFileType* byClsid = m_table->FindByClsid(ClsidText(stat.clsid))) {
      found = byClsid;
    }
  }
  if (found != nullptr) m_method = kClassifyClassId;
  return found;
}

bool FileClassifier::MagicMatches(const CMagicNumber& magic, FileProbe& probe) {
  const uint8_t* head = probe.Head();
  const uint32_t headLength = probe.HeadLength();
  // Only end-anchored magic numbers are given the tail; all others are matched with a null tail.
  const uint8_t* tail = magic.GetKind() == CMagicNumber::kEnd ? probe.Tail() : nullptr;
  const uint32_t tailLength = tail != nullptr ? probe.TailLength() : 0;
  if (!magic.Matches(head, headLength, tail, tailLength)) return false;
  // Flash files newer than version 8 are not the type the table's "swf" row describes.
  if (magic.GetKind() == CMagicNumber::kStart && EqualNoCase(magic.GetOwner()->GetName(), L"swf")) {
    // A start match owned by "swf" also needs a head longer than 8 bytes and a fourth byte of at
    // most 8; a fourth byte of 9, for example, is rejected.
    return headLength > 8 && head[3] <= 8;
  }
  return true;
}

const CFileType* FileClassifier::MagicStep(FileProbe& probe, bool extensionFirst) {
  const CFileType* byExtension = extensionFirst ? m_table->FindByExtension(probe.Extension()) : nullptr;
  if (byExtension != nullptr && byExtension->hasMagicNumbers) {
    for (const auto& magic : byExtension->magicNumbers) {
      if (MagicMatches(*magic, probe)) {
        m_method = kClassifyMagicNumber;
        return byExtension;
      }
    }
  }
  // An extension that names a type with magic numbers is tested against that type's numbers alone; when they
  // do not match, the later steps (content checks, then the extension itself) decide.
  if (byExtension != nullptr && byExtension->hasMagicNumbers) return nullptr;
  // Every magic number in the table, in the table's order; the first match wins.
  for (const CMagicNumber* magic : m_table->MagicNumbers()) {
    if (MagicMatches(*magic, probe)) {
      m_method = kClassifyMagicNumber;
      return magic->GetOwner();
    }
  }
  return nullptr;
}

bool FileClassifier::RunCheck(const std::wstring& object, FileProbe& probe, int32_t fileId, IFileDecompEngine* engine) {
  std::unique_ptr<CClassifyLogicAbs> check = m_checkFactory(object, engine);
  // The factory may return null for a name it does not know, which counts as no match.
  if (check == nullptr) return false;
  // A check that fails in any way is no match; the chain goes on with the next check and step.
  try {
    return check->RunLogic(probe.Path().c_str(), probe.Storage(), probe.Head(),
                           static_cast<int32_t>(probe.HeadLength()), fileId) != FALSE;
  } catch (const std::exception& error) {
    Tracer::TraceError("ERROR : content check %ls failed: %s\n", object.c_str(), error.what());
  } catch (...) {
    Tracer::TraceError("ERROR : content check %ls failed with an exception of unknown type\n", object.c_str());
  }
  return false;
}

const CFileType* FileClassifier::LogicStep(FileProbe& probe) {
  // Types and their check objects are tried in table order; the first check that passes decides.
  for (const CFileType* type : m_table->LogicTypes()) {
    for (const std::wstring& object : type->logicObjects) {
      if (RunCheck(object, probe, 0, nullptr)) {
        m_method = kClassifyContentLogic;
        return type;
      }
    }
  }
  return nullptr;
}

const CFileType* FileClassifier::ExtensionStep(FileProbe& probe) {
  // This is the last step, so a file with a known extension always gets a type here.
  const CFileType* found = m_table->FindByExtension(probe.Extension());
  if (found != nullptr) m_method = kClassifyExtension;
  return found;
}

std::wstring FileClassifier::CheckSubTypes(const CFileType* type, FileProbe& probe, int32_t fileId,
                                           IFileDecompEngine* engine) {
  std::wstring suffix;
  try {
    // Each passing check appends its sub-type name from the first backslash on; "word\password"
    // adds "\password". Several matches are concatenated in table order.
    for (const auto& [object, subTypeName] : type->subTypeLogic) {
      if (RunCheck(object, probe, fileId, engine)) suffix += subTypeName.substr(subTypeName.find(L'\\'));
    }
  } catch (...) {
    Tracer::TraceError(L"ERROR : Unhandled exception in CHalskClassify::CheckSubTypes( )\n");
  }
  // This overwrites the method of the step that found the base type, including kClassifyEngine.
  if (!suffix.empty()) m_method = kClassifyContentLogic;
  return suffix;
}

std::wstring FileClassifier::CheckSecondaryTypes(const CFileType* type, FileProbe& probe, int32_t fileId,
                                                 const std::wstring& name) {
  std::wstring result = name;
  // Every secondary check runs; the last one that passes wins.
  for (const std::wstring& secondary : type->secondaryTypes) {
    if (RunCheck(secondary, probe, fileId, nullptr)) result = secondary;
  }
  return result;
}

void FileClassifier::Remember(const std::wstring& file, const CFileType* type, const std::wstring& suffix) {
  m_classified = true;
  m_lastFile = file;
  m_lastType = type;
  m_lastSubType = suffix;
}

const CFileType* FileClassifier::ShortChain(FileProbe& probe) {
  m_method = kClassifyNone;
  const CFileType* found = ClassIdStep(probe);
  // Unlike GetFileType, there is no engine step and no critical-extension step, and magic numbers
  // are scanned without preferring the extension's type.
  if (found == nullptr) found = MagicStep(probe, false);
  if (found == nullptr) found = LogicStep(probe);
  if (found == nullptr) found = ExtensionStep(probe);
  return found;
}

HRESULT FileClassifier::IsKindOf(const std::wstring& typeText, const std::wstring& file) {
  FileProbe probe(file);
  if (!Readable(probe.Utf8Path())) {
    Tracer::TraceError(L"File Classification: unable to access file %s\n", file.c_str());
    return E_INVALIDARG;
  }
  // Without a bracket the text is compared, case aside, with the extension minus its first
  // character. The remembered result is neither used nor changed.
  if (typeText.find(L'[') == std::wstring::npos) {
    const std::wstring extension = probe.Extension();
    return !extension.empty() && EqualNoCase(extension.substr(1), typeText) ? S_OK : S_FALSE;
  }
  std::wstring name;
  // Every bracket is removed wherever it appears; "[word\password]" becomes "word\password".
  for (wchar_t c : typeText) {
    if (c != L'[' && c != L']') name += c;
  }
  // "word\password" splits into base "word" and subPart "\password". With no backslash, subPart is
  // empty.
  const size_t slash = name.find(L'\\');
  const std::wstring base = name.substr(0, slash);
  const std::wstring subPart = slash == std::wstring::npos ? std::wstring() : name.substr(slash);
  const CFileClassification* entry = m_table->Find(base);
  // A name the table does not know is answered S_FALSE before any classification.
  if (entry == nullptr) return S_FALSE;
  // The last result is reused only for the same file string; SetTable clears m_classified.
  if (!m_classified || m_lastFile != file) {
    const CFileType* found = ShortChain(probe);
    std::wstring suffix;
    if (found != nullptr) suffix = CheckSubTypes(found, probe, 0, nullptr);
    Remember(file, found, suffix);
  }
  if (m_lastType == nullptr) return S_FALSE;
  if (entry->GetKind() == CFileClassification::kFileType) {
    // For a type, the whole name with its sub-types must match exactly, so "[word]" fails for a
    // file classified as "word\password".
    return base + subPart == m_lastType->GetName() + m_lastSubType ? S_OK : S_FALSE;
  }
  // Any entry that is not a file type is taken as a group. Only the base type's membership counts,
  // and subPart is ignored.
  return static_cast<const CTypeGroup*>(entry)->HasMember(m_lastType->GetName()) ? S_OK : S_FALSE;
}
