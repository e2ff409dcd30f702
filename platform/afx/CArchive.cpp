// CArchive: buffering, value encoding and the object and class reference protocol.
#include "platform/afx/CArchive.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/afx/CFile.h"
#include "platform/win/CodePage.h"

namespace {

// Object and class reference tags of the archive layout.
constexpr WORD wNullTag = 0;
// Starts a new class: its description follows and it takes the next reference index.
constexpr WORD wNewClassTag = 0xFFFF;
// The high bit of a 16-bit tag marks a class reference and the low bits carry the index, so class
// index 5 is written as 0x8005.
constexpr WORD wClassTag = 0x8000;
constexpr DWORD dwBigClassTag = 0x80000000u;
// An escape word: a full DWORD tag follows, used once an index no longer fits below this value.
constexpr WORD wBigObjectTag = 0x7FFF;
constexpr DWORD nMaxMapCount = 0x3FFFFFFEu;

// A caller buffer smaller than this is replaced by an owned one of at least this size.
constexpr UINT kMinBuffer = 128;
// ReadBytes grows its string by at most this much per read, so a corrupt huge length fails with
// endOfFile once the file runs out instead of allocating the whole claimed size first.
constexpr size_t kReadStep = 64 * 1024;

// Splits code points above 0xFFFF into surrogate pairs: U+1F600 gives 0xF600 after the
// subtraction, hence 0xD83D and 0xDE00.
std::u16string ToUtf16(const std::wstring& text) {
  std::u16string units;
  units.reserve(text.size());
  for (wchar_t ch : text) {
    uint32_t code = static_cast<uint32_t>(ch);
    if (code >= 0x10000 && code <= 0x10FFFF) {
      code -= 0x10000;
      units += static_cast<char16_t>(0xD800 + (code >> 10));
      units += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      units += static_cast<char16_t>(code);  // lone surrogates (undecodable bytes of a name) pass unchanged
    }
  }
  return units;
}

// Joins a high surrogate with a following low one; any unpaired unit is kept as a single wchar_t.
std::wstring FromUtf16(const std::u16string& units) {
  std::wstring text;
  text.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    char16_t unit = units[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      text += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else {
      text += static_cast<wchar_t>(unit);
    }
  }
  return text;
}

}  // namespace

// Store: what has been written, by address, with its reference index. Load: index -> class or object.
struct CArchive::Maps {
  std::unordered_map<const void*, DWORD> stored;
  struct Loaded {
    CRuntimeClass* pClass;
    CObject* pObject;
  };
  std::vector<Loaded> loaded{Loaded{nullptr, nullptr}};  // index 0 is the null tag
  // Records only versionable classes whose stored schema differs from the current one; other
  // classes use their own m_wSchema.
  std::unordered_map<const CRuntimeClass*, UINT> loadedSchemas;
  // The next reference index. Both directions number classes and objects in one sequence from 1,
  // so loaded[i] on reading matches index i given on writing.
  DWORD nMapCount = 1;
};

CArchive::CArchive(CFile* pFile, UINT nMode, int nBufSize, void* lpBuf)
    : m_pFile(pFile), m_nMode(nMode), m_nObjectSchema(static_cast<UINT>(-1)), m_maps(new Maps) {
  if (pFile == nullptr) {
    AfxThrowInvalidArgException();
  }
  m_strFileName = pFile->GetFilePath();
  // A negative or small size is raised to kMinBuffer: -1 and 64 both give 128.
  m_nBufSize = std::max<UINT>(kMinBuffer, nBufSize < 0 ? 0u : static_cast<UINT>(nBufSize));
  // The caller's buffer is used only when it can hold at least kMinBuffer bytes; otherwise an
  // owned buffer is allocated.
  if (lpBuf != nullptr && nBufSize >= static_cast<int>(kMinBuffer)) {
    m_lpBufStart = static_cast<BYTE*>(lpBuf);
  } else {
    m_ownBuffer.reset(new BYTE[m_nBufSize]);
    m_lpBufStart = m_ownBuffer.get();
  }
  m_lpBufCur = m_lpBufStart;
  // Loading starts with nothing buffered, so the first Read fills the buffer; storing exposes the
  // whole buffer, so Write flushes only when it is full.
  m_lpBufMax = IsLoading() ? m_lpBufStart : m_lpBufStart + m_nBufSize;
}

CArchive::~CArchive() {
  // Flushing is skipped when bNoFlushOnDelete was given, or after Close or Abort has cleared
  // m_pFile.
  if (m_pFile != nullptr && IsStoring() && (m_nMode & bNoFlushOnDelete) == 0) {
    try {
      Flush();
    } catch (const CFileException&) {
      // A destructor cannot throw; Close() is the way to learn of this.
    }
  }
  Abort();
}

BOOL CArchive::IsBufferEmpty() const { return IsLoading() ? m_lpBufCur == m_lpBufMax : m_lpBufCur == m_lpBufStart; }

// The schema is handed out once: a second call returns static_cast<UINT>(-1) until ReadObject or
// SerializeClass sets it again.
UINT CArchive::GetObjectSchema() {
  UINT nResult = m_nObjectSchema;
  m_nObjectSchema = static_cast<UINT>(-1);
  return nResult;
}

void CArchive::CheckStoring() const {
  // A closed or aborted archive has no file, so it reports genericException before the mode is
  // checked.
  if (m_pFile == nullptr) {
    AfxThrowArchiveException(CArchiveException::genericException, m_strFileName);
  }
  if (IsLoading()) {
    AfxThrowArchiveException(CArchiveException::readOnly, m_strFileName);
  }
}

void CArchive::CheckLoading() const {
  if (m_pFile == nullptr) {
    AfxThrowArchiveException(CArchiveException::genericException, m_strFileName);
  }
  if (IsStoring()) {
    AfxThrowArchiveException(CArchiveException::writeOnly, m_strFileName);
  }
}

// Moves the unread rest to the front and reads until nNeeded bytes are buffered or the file ends.
void CArchive::FillBuffer(UINT nNeeded) {
  size_t nLeft = static_cast<size_t>(m_lpBufMax - m_lpBufCur);
  // The unread tail moves to the front so there is room for nNeeded bytes; 3 bytes left at offset
  // 125 of 128 move to offset 0.
  if (nLeft > 0 && m_lpBufCur != m_lpBufStart) {
    std::memmove(m_lpBufStart, m_lpBufCur, nLeft);
  }
  m_lpBufCur = m_lpBufStart;
  m_lpBufMax = m_lpBufStart + nLeft;
  while (static_cast<UINT>(m_lpBufMax - m_lpBufStart) < nNeeded) {
    UINT nRoom = m_nBufSize - static_cast<UINT>(m_lpBufMax - m_lpBufStart);
    UINT nGot = m_pFile->Read(m_lpBufMax, nRoom);
    // A zero-byte read means the end of the file; the caller sees fewer than nNeeded bytes and
    // decides what that means.
    if (nGot == 0) {
      break;
    }
    m_lpBufMax += nGot;
  }
}

// Returns fewer than nMax bytes at the end of the file without throwing; ReadExact turns a short
// read into endOfFile.
UINT CArchive::Read(void* lpBuf, UINT nMax) {
  CheckLoading();
  BYTE* pOut = static_cast<BYTE*>(lpBuf);
  UINT nDone = 0;
  while (nDone < nMax) {
    if (m_lpBufCur == m_lpBufMax) {
      FillBuffer(1);
      if (m_lpBufCur == m_lpBufMax) {
        break;
      }
    }
    UINT nTake = std::min<UINT>(nMax - nDone, static_cast<UINT>(m_lpBufMax - m_lpBufCur));
    std::memcpy(pOut + nDone, m_lpBufCur, nTake);
    m_lpBufCur += nTake;
    nDone += nTake;
  }
  return nDone;
}

void CArchive::ReadExact(void* lpBuf, UINT nCount) {
  if (Read(lpBuf, nCount) != nCount) {
    AfxThrowArchiveException(CArchiveException::endOfFile, m_strFileName);
  }
}

void CArchive::Write(const void* lpBuf, UINT nMax) {
  CheckStoring();
  const BYTE* pIn = static_cast<const BYTE*>(lpBuf);
  while (nMax > 0) {
    // A full buffer is written out before more is copied in, so data of any length passes through
    // m_nBufSize bytes.
    if (m_lpBufCur == m_lpBufMax) {
      Flush();
    }
    UINT nPut = std::min<UINT>(nMax, static_cast<UINT>(m_lpBufMax - m_lpBufCur));
    std::memcpy(m_lpBufCur, pIn, nPut);
    m_lpBufCur += nPut;
    pIn += nPut;
    nMax -= nPut;
  }
}

void CArchive::Flush() {
  if (m_pFile == nullptr) {
    return;
  }
  if (IsStoring()) {
    UINT nBytes = static_cast<UINT>(m_lpBufCur - m_lpBufStart);
    m_lpBufCur = m_lpBufStart;  // a failed write is not retried by the destructor
    m_pFile->Write(m_lpBufStart, nBytes);
  } else if (m_lpBufCur != m_lpBufMax) {
    // When loading, the file seeks back over the unread bytes so its position matches what has
    // been consumed; 10 unread bytes give Seek(-10).
    m_pFile->Seek(-static_cast<LONGLONG>(m_lpBufMax - m_lpBufCur), CFile::current);
    m_lpBufCur = m_lpBufMax = m_lpBufStart;
  }
}

void CArchive::Close() {
  Flush();
  // Later reads and writes throw genericException, and the destructor no longer flushes.
  m_pFile = nullptr;
}

void CArchive::Abort() { m_pFile = nullptr; }

DWORD CArchive::NextMapIndex() {
  if (m_maps->nMapCount >= nMaxMapCount) {
    AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName);
  }
  return m_maps->nMapCount++;
}

void CArchive::WriteClass(const CRuntimeClass* pClassRef) {
  CheckStoring();
  if (pClassRef == nullptr) {
    AfxThrowInvalidArgException();
  }
  if (pClassRef->m_wSchema == 0xFFFF) {
    AfxThrowNotSupportedException();  // the class was not declared serialisable
  }
  // A class already written is referenced by its index. Index 5 goes out as the word 0x8005;
  // indices from 0x7FFF on go out as 0x7FFF followed by a DWORD with the top bit set.
  auto found = m_maps->stored.find(pClassRef);
  if (found != m_maps->stored.end()) {
    DWORD nClassIndex = found->second;
    if (nClassIndex < wBigObjectTag) {
      *this << static_cast<WORD>(wClassTag | nClassIndex);
    } else {
      *this << wBigObjectTag << static_cast<DWORD>(dwBigClassTag | nClassIndex);
    }
    return;
  }
  *this << wNewClassTag;
  // The description is stored before the index is taken, in the same order ReadClass follows when
  // loading it.
  pClassRef->Store(*this);
  m_maps->stored[pClassRef] = NextMapIndex();
}

void CArchive::WriteObject(const CObject* pOb) {
  CheckStoring();
  if (pOb == nullptr) {
    *this << wNullTag;
    return;
  }
  // An object written before is sent only as its index, with no class tag, so shared and cyclic
  // pointers load as the same object.
  auto found = m_maps->stored.find(pOb);
  if (found != m_maps->stored.end()) {
    DWORD nObIndex = found->second;
    if (nObIndex < wBigObjectTag) {
      *this << static_cast<WORD>(nObIndex);
    } else {
      *this << wBigObjectTag << nObIndex;
    }
    return;
  }
  // The class goes first and may take an index itself. The object's index is taken before
  // Serialize, so a pointer back to it inside Serialize is written as a reference.
  WriteClass(pOb->GetRuntimeClass());
  m_maps->stored[pOb] = NextMapIndex();
  // Serialize is not const in the class library; storing does not change the object.
  const_cast<CObject*>(pOb)->Serialize(*this);
}

CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* pClassRefRequested, UINT* pSchema, DWORD* pObTag) {
  CheckLoading();
  WORD wTag = 0;
  *this >> wTag;
  DWORD obTag = 0;
  if (wTag == wBigObjectTag) {
    *this >> obTag;
  } else {
    // Moves the class bit of a 16-bit tag to the top of a 32-bit tag: 0x8005 gives 0x80000005 and
    // 0x0003 stays 3. wNewClassTag becomes 0x80007FFF, which counts as a class.
    obTag = (static_cast<DWORD>(wTag & wClassTag) << 16) | (wTag & ~wClassTag);
  }
  if ((obTag & dwBigClassTag) == 0) {
    // The tag refers to an object; a caller that accepts only a class gets badIndex.
    if (pObTag == nullptr) {
      AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName);
    }
    *pObTag = obTag;
    return nullptr;
  }
  CRuntimeClass* pClassRef = nullptr;
  UINT nSchema = 0;
  if (wTag == wNewClassTag) {
    pClassRef = CRuntimeClass::Load(*this, &nSchema);
    if (pClassRef == nullptr) {
      AfxThrowArchiveException(CArchiveException::badClass, m_strFileName);
    }
    // A differing schema is an error for a class without VERSIONABLE_SCHEMA; a versionable class
    // records the stored number for later references and for GetObjectSchema.
    if ((pClassRef->m_wSchema & ~VERSIONABLE_SCHEMA) != nSchema) {
      if ((pClassRef->m_wSchema & VERSIONABLE_SCHEMA) == 0) {
        AfxThrowArchiveException(CArchiveException::badSchema, m_strFileName);
      }
      m_maps->loadedSchemas[pClassRef] = nSchema;
    }
    // Takes an index as WriteClass did, keeping both numberings in step.
    NextMapIndex();
    m_maps->loaded.push_back(Maps::Loaded{pClassRef, nullptr});
  } else {
    DWORD nClassIndex = obTag & ~dwBigClassTag;
    // Index 0 is the null tag and object slots have no class, so only an earlier class slot is
    // accepted.
    if (nClassIndex == 0 || nClassIndex >= m_maps->loaded.size() || m_maps->loaded[nClassIndex].pClass == nullptr) {
      AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName);
    }
    pClassRef = m_maps->loaded[nClassIndex].pClass;
    auto versioned = m_maps->loadedSchemas.find(pClassRef);
    nSchema = versioned != m_maps->loadedSchemas.end() ? versioned->second : (pClassRef->m_wSchema & ~VERSIONABLE_SCHEMA);
  }
  if (pClassRefRequested != nullptr && !pClassRef->IsDerivedFrom(pClassRefRequested)) {
    AfxThrowArchiveException(CArchiveException::badClass, m_strFileName);
  }
  if (pSchema != nullptr) {
    *pSchema = nSchema;
  }
  if (pObTag != nullptr) {
    *pObTag = obTag;
  }
  return pClassRef;
}

CObject* CArchive::ReadObject(const CRuntimeClass* pClassRefRequested) {
  UINT nSchema = 0;
  DWORD obTag = 0;
  CRuntimeClass* pClassRef = ReadClass(pClassRefRequested, &nSchema, &obTag);
  if (pClassRef == nullptr) {
    // Tag 0 is a null pointer; any other object tag must name an object slot that is already
    // filled.
    if (obTag == 0) {
      return nullptr;
    }
    if (obTag >= m_maps->loaded.size() || m_maps->loaded[obTag].pObject == nullptr) {
      AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName);
    }
    CObject* pOb = m_maps->loaded[obTag].pObject;
    if (pClassRefRequested != nullptr && !pOb->IsKindOf(pClassRefRequested)) {
      AfxThrowArchiveException(CArchiveException::badClass, m_strFileName);
    }
    return pOb;
  }
  // The unique_ptr frees the new object if Serialize or a later check throws.
  std::unique_ptr<CObject> pOb(pClassRef->CreateObject());
  if (pOb == nullptr) {
    AfxThrowArchiveException(CArchiveException::badClass, m_strFileName);
  }
  NextMapIndex();
  size_t nSlot = m_maps->loaded.size();
  m_maps->loaded.push_back(Maps::Loaded{nullptr, pOb.get()});  // before Serialize: it may refer to itself
  // The outer schema is saved and restored, so nested objects read inside Serialize do not leave
  // their own schema behind.
  UINT nOldSchema = m_nObjectSchema;
  m_nObjectSchema = nSchema;
  try {
    pOb->Serialize(*this);
  } catch (...) {
    m_maps->loaded[nSlot].pObject = nullptr;  // the object is destroyed with the unwinding
    m_nObjectSchema = nOldSchema;
    throw;
  }
  m_nObjectSchema = nOldSchema;
  return pOb.release();
}

CObject* AfxReadObject(CArchive& ar, const CRuntimeClass* pClassRefRequested) {
  return ar.ReadObject(pClassRefRequested);
}

void CArchive::SerializeClass(const CRuntimeClass* pClassRef) {
  if (IsStoring()) {
    WriteClass(pClassRef);
  } else {
    // When loading, the schema goes to m_nObjectSchema, where GetObjectSchema picks it up.
    ReadClass(pClassRef, &m_nObjectSchema);
  }
}

void CArchive::WriteCount(DWORD_PTR dwCount) {
  // A count is a WORD, else 0xFFFF and a DWORD, else 0xFFFFFFFF and a 64-bit value; 70000 is
  // written as 0xFFFF followed by the DWORD 70000.
  if (dwCount < 0xFFFF) {
    *this << static_cast<WORD>(dwCount);
    return;
  }
  *this << static_cast<WORD>(0xFFFF);
  if (dwCount < 0xFFFFFFFFu) {
    *this << static_cast<DWORD>(dwCount);
    return;
  }
  *this << static_cast<DWORD>(0xFFFFFFFFu) << static_cast<ULONGLONG>(dwCount);
}

DWORD_PTR CArchive::ReadCount() {
  WORD wCount = 0;
  *this >> wCount;
  // Reads the same escapes in order: each marker value means the next wider field follows.
  if (wCount != 0xFFFF) {
    return wCount;
  }
  DWORD dwCount = 0;
  *this >> dwCount;
  if (dwCount != 0xFFFFFFFFu) {
    return dwCount;
  }
  ULONGLONG qwCount = 0;
  *this >> qwCount;
  return static_cast<DWORD_PTR>(qwCount);
}

// Numbers are stored little-endian, as on the machines the layout comes from (and this one).
template <class T>
CArchive& CArchive::Put(T value) {
  static_assert(std::endian::native == std::endian::little);
  Write(&value, sizeof(value));
  return *this;
}

template <class T>
CArchive& CArchive::Get(T& value) {
  ReadExact(&value, sizeof(value));
  return *this;
}

// A bool is one byte, 0 or 1; reading treats any non-zero byte as true.
CArchive& CArchive::operator<<(bool b) { return Put<BYTE>(b ? 1 : 0); }
CArchive& CArchive::operator<<(char ch) { return Put(ch); }
CArchive& CArchive::operator<<(wchar_t ch) {
  if (static_cast<uint32_t>(ch) > 0xFFFF) {
    AfxThrowInvalidArgException();  // one UTF-16 unit cannot hold it
  }
  return Put(static_cast<WORD>(ch));
}
CArchive& CArchive::operator<<(BYTE by) { return Put(by); }
CArchive& CArchive::operator<<(WORD w) { return Put(w); }
CArchive& CArchive::operator<<(SHORT w) { return Put(w); }
CArchive& CArchive::operator<<(LONG l) { return Put(l); }
CArchive& CArchive::operator<<(DWORD dw) { return Put(dw); }
CArchive& CArchive::operator<<(LONGLONG dwdw) { return Put(dwdw); }
CArchive& CArchive::operator<<(ULONGLONG dwdw) { return Put(dwdw); }
CArchive& CArchive::operator<<(float f) { return Put(f); }
CArchive& CArchive::operator<<(double d) { return Put(d); }

CArchive& CArchive::operator>>(bool& b) {
  BYTE by = 0;
  Get(by);
  b = by != 0;
  return *this;
}
CArchive& CArchive::operator>>(char& ch) { return Get(ch); }
CArchive& CArchive::operator>>(wchar_t& ch) {
  WORD w = 0;
  Get(w);
  ch = static_cast<wchar_t>(w);
  return *this;
}
CArchive& CArchive::operator>>(BYTE& by) { return Get(by); }
CArchive& CArchive::operator>>(WORD& w) { return Get(w); }
CArchive& CArchive::operator>>(SHORT& w) { return Get(w); }
CArchive& CArchive::operator>>(LONG& l) { return Get(l); }
CArchive& CArchive::operator>>(DWORD& dw) { return Get(dw); }
CArchive& CArchive::operator>>(LONGLONG& dwdw) { return Get(dwdw); }
CArchive& CArchive::operator>>(ULONGLONG& dwdw) { return Get(dwdw); }
CArchive& CArchive::operator>>(float& f) { return Get(f); }
CArchive& CArchive::operator>>(double& d) { return Get(d); }

CArchive& CArchive::operator<<(const CObject* pOb) {
  WriteObject(pOb);
  return *this;
}

CArchive& CArchive::operator>>(CObject*& pOb) {
  pOb = ReadObject(nullptr);
  return *this;
}

CArchive& CArchive::operator>>(const CObject*& pOb) {
  pOb = ReadObject(nullptr);
  return *this;
}

// Lengths: a byte below 0xFF; else 0xFF and a word below 0xFFFF; else 0xFFFF and a dword below 0xFFFFFFFF;
// else 0xFFFFFFFF and a qword. A wide string starts with 0xFF and the word 0xFFFE.
void CArchive::WriteStringLength(ULONGLONG nLength, bool bWide) {
  if (bWide) {
    *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFE);
  }
  // Lengths of 0xFFFE and up skip the word form, so a word length is never read as the wide
  // marker. A narrow length of 300 gives 0xFF then the word 300; a wide length of 3 gives 0xFF,
  // 0xFFFE, 3.
  if (nLength < 0xFF) {
    *this << static_cast<BYTE>(nLength);
  } else if (nLength < 0xFFFE) {
    *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(nLength);
  } else if (nLength < 0xFFFFFFFFu) {
    *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFF) << static_cast<DWORD>(nLength);
  } else {
    *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFF) << static_cast<DWORD>(0xFFFFFFFFu) << nLength;
  }
}

ULONGLONG CArchive::ReadStringLength(bool& bWide) {
  bWide = false;
  BYTE bLength = 0;
  *this >> bLength;
  if (bLength < 0xFF) {
    return bLength;
  }
  WORD wLength = 0;
  *this >> wLength;
  // After the wide marker, the length starts again with a byte and the same escapes follow.
  if (wLength == 0xFFFE) {
    bWide = true;
    *this >> bLength;
    if (bLength < 0xFF) {
      return bLength;
    }
    *this >> wLength;
  }
  if (wLength < 0xFFFF) {
    return wLength;
  }
  DWORD dwLength = 0;
  *this >> dwLength;
  if (dwLength < 0xFFFFFFFFu) {
    return dwLength;
  }
  ULONGLONG qwLength = 0;
  *this >> qwLength;
  return qwLength;
}

std::string CArchive::ReadBytes(ULONGLONG nBytes) {
  std::string bytes;
  while (nBytes > 0) {
    size_t nStep = static_cast<size_t>(std::min<ULONGLONG>(nBytes, kReadStep));
    size_t nOld = bytes.size();
    bytes.resize(nOld + nStep);
    ReadExact(bytes.data() + nOld, static_cast<UINT>(nStep));
    nBytes -= nStep;
  }
  return bytes;
}

bool CArchive::ReadAnyString(std::u16string& wide, std::string& narrow) {
  bool bWide = false;
  ULONGLONG nLength = ReadStringLength(bWide);
  // Refuses a wide length whose byte count, twice the length, would overflow 64 bits.
  if (bWide && nLength > ~0ull / 2) {
    AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName);
  }
  std::string bytes = ReadBytes(bWide ? nLength * 2 : nLength);
  if (!bWide) {
    narrow = std::move(bytes);
    return false;
  }
  wide.resize(static_cast<size_t>(nLength));
  for (size_t i = 0; i < wide.size(); ++i) {
    // Each UTF-16 unit is two bytes, low byte first.
    wide[i] = static_cast<char16_t>(static_cast<BYTE>(bytes[2 * i]) | (static_cast<BYTE>(bytes[2 * i + 1]) << 8));
  }
  return true;
}

CArchive& CArchive::operator<<(const CStringW& str) {
  // The length written is the count of UTF-16 units, so "a" plus one character above 0xFFFF counts
  // as 3.
  std::u16string units = ToUtf16(str.GetStdString());
  WriteStringLength(units.size(), true);
  for (char16_t unit : units) {
    *this << static_cast<WORD>(unit);
  }
  return *this;
}

CArchive& CArchive::operator<<(const CStringA& str) {
  // A narrow string is written as its raw bytes, with no code page conversion.
  WriteStringLength(static_cast<ULONGLONG>(str.GetLength()), false);
  Write(str.GetString(), static_cast<UINT>(str.GetLength()));
  return *this;
}

CArchive& CArchive::operator>>(CStringW& str) {
  std::u16string wide;
  std::string narrow;
  if (ReadAnyString(wide, narrow)) {
    str = CStringW(FromUtf16(wide));
  } else {
    // Narrow text in the archive is read as the ANSI code page.
    str = CStringW(amwin::NarrowToWide(narrow, CP_ACP));
  }
  return *this;
}

CArchive& CArchive::operator>>(CStringA& str) {
  std::u16string wide;
  std::string narrow;
  if (ReadAnyString(wide, narrow)) {
    // Wide text is converted to the ANSI code page for a narrow string.
    str = CStringA(amwin::WideToNarrow(FromUtf16(wide), CP_ACP));
  } else {
    str = CStringA(std::move(narrow));
  }
  return *this;
}
