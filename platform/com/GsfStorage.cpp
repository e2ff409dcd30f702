// IStorage over libgsf's compound-file reader.
#include "platform/com/GsfStorage.h"

#include <gsf/gsf-infile-msole.h>

#include <cstring>
#include <cwctype>
#include <new>

#include "platform/com/GsfElementEnum.h"
#include "platform/com/GsfStream.h"
#include "platform/win/Utf8.h"

namespace amcom {

namespace {

// Compares character by character through towupper and matches only when both strings end
// together; e.g. "Abc" against "ABCD" stops at i 3 with b[3] 'D' and fails. `b` must be
// null-terminated.
bool SameName(const std::wstring& a, const OLECHAR* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != L'\0'; ++i) {
    if (std::towupper(a[i]) != std::towupper(b[i])) return false;
  }
  return i == a.size() && b[i] == L'\0';
}

}  // namespace

// Takes over the reference `dir` holds; no extra reference is added here.
GsfStorage::GsfStorage(GsfRef<GsfInfile> dir, std::wstring name) : m_dir(std::move(dir)), m_name(std::move(name)) {}

HRESULT GsfStorage::QueryInterface(REFIID riid, void** ppvObject) {
  if (ppvObject == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IStorage) {
    *ppvObject = static_cast<IStorage*>(this);
    AddRef();
    return S_OK;
  }
  *ppvObject = nullptr;
  return E_NOINTERFACE;
}

ULONG GsfStorage::AddRef() { return ++m_refs; }

ULONG GsfStorage::Release() {
  const ULONG left = --m_refs;
  if (left == 0) delete this;
  return left;
}

// Write bits are tested first, so STGM_WRITE | STGM_CREATE answers STG_E_ACCESSDENIED; sharing and
// other bits pass.
HRESULT GsfStorage::CheckReadMode(DWORD grfMode) {
  if ((grfMode & (STGM_WRITE | STGM_READWRITE)) != 0) return STG_E_ACCESSDENIED;
  if ((grfMode & (STGM_CREATE | STGM_CONVERT | STGM_DELETEONRELEASE)) != 0) return STG_E_INVALIDFLAG;
  return S_OK;
}

// A GsfInfile whose child count is negative is treated as a stream.
bool GsfStorage::IsStorage(GsfInput* element) {
  return GSF_IS_INFILE(element) && gsf_infile_num_children(GSF_INFILE(element)) >= 0;
}

HRESULT GsfStorage::FillStat(GsfInput* element, const std::wstring& name, DWORD grfStatFlag, STATSTG* pstatstg) {
  if (pstatstg == nullptr) return STG_E_INVALIDPOINTER;
  // Zeroing first leaves times, clsid and, with STATFLAG_NONAME, pwcsName as zero or null; a
  // storage's size stays 0.
  std::memset(pstatstg, 0, sizeof(*pstatstg));
  const bool storage = IsStorage(element);
  pstatstg->type = storage ? STGTY_STORAGE : STGTY_STREAM;
  if (!storage) pstatstg->cbSize.QuadPart = static_cast<ULONGLONG>(gsf_input_size(element));
  if (storage && GSF_IS_INFILE_MSOLE(element)) {
    guint8 raw[16];
    // The class identifier is filled only for compound-file storages for which libgsf reports one;
    // otherwise it stays all zero.
    if (gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(element), raw)) {
      // Stored as in memory: Data1..3 little-endian.
      CLSID& id = pstatstg->clsid;
      // raw[3] is widened to DWORD before the 24-bit shift because a byte of 128 or more shifted
      // in int would overflow; e.g. bytes 78 56 34 12 give 0x12345678.
      id.Data1 = raw[0] | (raw[1] << 8) | (raw[2] << 16) | (static_cast<DWORD>(raw[3]) << 24);
      id.Data2 = static_cast<WORD>(raw[4] | (raw[5] << 8));
      id.Data3 = static_cast<WORD>(raw[6] | (raw[7] << 8));
      std::memcpy(id.Data4, raw + 8, 8);
    }
  }
  if ((grfStatFlag & STATFLAG_NONAME) == 0) {
    // The copy includes the terminator and lives in CoTaskMemAlloc memory, which the caller frees
    // with CoTaskMemFree, as GsfElementEnum::Next does on failure.
    auto* text = static_cast<LPOLESTR>(CoTaskMemAlloc((name.size() + 1) * sizeof(OLECHAR)));
    if (text == nullptr) return STG_E_INSUFFICIENTMEMORY;
    std::memcpy(text, name.c_str(), (name.size() + 1) * sizeof(OLECHAR));
    pstatstg->pwcsName = text;
  }
  return S_OK;
}

// A linear scan in directory order, so when two names differ only in case the first wins; a
// negative count runs no iterations and yields an empty reference.
GsfRef<GsfInput> GsfStorage::FindChild(const OLECHAR* name) const {
  const int count = gsf_infile_num_children(m_dir.get());
  for (int i = 0; i < count; ++i) {
    const char* childName = gsf_infile_name_by_index(m_dir.get(), i);
    if (childName != nullptr && SameName(amwin::FromUtf8(childName), name)) {
      // child_by_index returns a reference the caller owns, which GsfRef adopts.
      return GsfRef<GsfInput>(gsf_infile_child_by_index(m_dir.get(), i));
    }
  }
  return GsfRef<GsfInput>();
}

HRESULT GsfStorage::OpenStream(const OLECHAR* pwcsName, void* /*reserved1*/, DWORD grfMode, DWORD /*reserved2*/,
                               IStream** ppstm) {
  if (ppstm == nullptr) return STG_E_INVALIDPOINTER;
  *ppstm = nullptr;
  if (pwcsName == nullptr) return STG_E_INVALIDNAME;
  const HRESULT mode = CheckReadMode(grfMode);
  if (FAILED(mode)) return mode;
  GsfRef<GsfInput> child = FindChild(pwcsName);
  // A name that belongs to a storage is reported as not found, the same as a missing name.
  if (!child || IsStorage(child.get())) return STG_E_FILENOTFOUND;
  *ppstm = new (std::nothrow) GsfStream(std::move(child), pwcsName);
  return *ppstm != nullptr ? S_OK : STG_E_INSUFFICIENTMEMORY;
}

HRESULT GsfStorage::OpenStorage(const OLECHAR* pwcsName, IStorage* /*pstgPriority*/, DWORD grfMode, SNB /*snbExclude*/,
                                DWORD /*reserved*/, IStorage** ppstg) {
  if (ppstg == nullptr) return STG_E_INVALIDPOINTER;
  *ppstg = nullptr;
  if (pwcsName == nullptr) return STG_E_INVALIDNAME;
  const HRESULT mode = CheckReadMode(grfMode);
  if (FAILED(mode)) return mode;
  GsfRef<GsfInput> child = FindChild(pwcsName);
  if (!child || !IsStorage(child.get())) return STG_E_FILENOTFOUND;
  // `child` and `dir` each release one reference when they go; without this extra one, one owned
  // reference would be released twice.
  g_object_ref(child.get());
  GsfRef<GsfInfile> dir(GSF_INFILE(child.get()));
  *ppstg = new (std::nothrow) GsfStorage(std::move(dir), pwcsName);
  return *ppstg != nullptr ? S_OK : STG_E_INSUFFICIENTMEMORY;
}

HRESULT GsfStorage::EnumElements(DWORD /*reserved1*/, void* /*reserved2*/, DWORD /*reserved3*/, IEnumSTATSTG** ppenum) {
  if (ppenum == nullptr) return STG_E_INVALIDPOINTER;
  *ppenum = new (std::nothrow) GsfElementEnum(m_dir, 0);
  return *ppenum != nullptr ? S_OK : STG_E_INSUFFICIENTMEMORY;
}

HRESULT GsfStorage::Stat(STATSTG* pstatstg, DWORD grfStatFlag) {
  // The name reported is the one given at construction: the caller's spelling for sub-storages.
  return FillStat(GSF_INPUT(m_dir.get()), m_name, grfStatFlag, pstatstg);
}

}  // namespace amcom
