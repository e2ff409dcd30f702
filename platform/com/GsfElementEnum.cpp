// Enumeration of a compound-file directory's elements.
#include "platform/com/GsfElementEnum.h"

#include <algorithm>
#include <new>

#include "platform/com/GsfStorage.h"
#include "platform/win/Utf8.h"

namespace amcom {

// Position is the index of the next child Next returns; Clone passes its current one, so a copy
// resumes from the same point while holding its own reference to the same directory.
GsfElementEnum::GsfElementEnum(GsfRef<GsfInfile> dir, int position) : m_dir(std::move(dir)), m_position(position) {}

HRESULT GsfElementEnum::QueryInterface(REFIID riid, void** ppvObject) {
  if (ppvObject == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IEnumSTATSTG) {
    *ppvObject = static_cast<IEnumSTATSTG*>(this);
    AddRef();
    return S_OK;
  }
  *ppvObject = nullptr;
  return E_NOINTERFACE;
}

ULONG GsfElementEnum::AddRef() { return ++m_refs; }

ULONG GsfElementEnum::Release() {
  const ULONG left = --m_refs;
  if (left == 0) delete this;
  return left;
}

// A negative child count, which IsStorage takes to mean "not a storage", becomes zero, so Next and
// Skip see an empty directory.
int GsfElementEnum::Count() const { return std::max(0, gsf_infile_num_children(m_dir.get())); }

HRESULT GsfElementEnum::Next(ULONG celt, STATSTG* rgelt, ULONG* pceltFetched) {
  if (pceltFetched != nullptr) *pceltFetched = 0;
  if (rgelt == nullptr) return STG_E_INVALIDPOINTER;
  ULONG fetched = 0;
  const int count = Count();
  while (fetched < celt && m_position < count) {
    const char* name = gsf_infile_name_by_index(m_dir.get(), m_position);
    GsfRef<GsfInput> child(gsf_infile_child_by_index(m_dir.get(), m_position));
    // The index moves on before the skip below, so a child that cannot be opened is passed over
    // once and not retried on every call.
    ++m_position;
    // An element the reader cannot open (a broken chain) is left out rather than ending the walk.
    if (!child || name == nullptr) continue;
    const HRESULT hr = GsfStorage::FillStat(child.get(), amwin::FromUtf8(name), STATFLAG_DEFAULT, &rgelt[fetched]);
    // On failure the names already copied for this call are freed and *pceltFetched stays 0, so
    // the caller owns nothing from a failed call.
    if (FAILED(hr)) {
      for (ULONG i = 0; i < fetched; ++i) CoTaskMemFree(rgelt[i].pwcsName);
      return hr;
    }
    ++fetched;
  }
  if (pceltFetched != nullptr) *pceltFetched = fetched;
  // Fewer than celt elements, including none at the end of the directory, gives S_FALSE; celt 0
  // fetches nothing and gives S_OK.
  return fetched == celt ? S_OK : S_FALSE;
}

HRESULT GsfElementEnum::Skip(ULONG celt) {
  const int count = Count();
  // The sum is taken in 64 bits so a huge celt cannot overflow int; e.g. position 3, count 5, celt
  // 4: target 7, position clamps to 5, S_FALSE.
  const int64_t target = static_cast<int64_t>(m_position) + celt;
  m_position = static_cast<int>(std::min<int64_t>(target, count));
  return target <= count ? S_OK : S_FALSE;
}

HRESULT GsfElementEnum::Reset() {
  m_position = 0;
  return S_OK;
}

HRESULT GsfElementEnum::Clone(IEnumSTATSTG** ppenum) {
  if (ppenum == nullptr) return STG_E_INVALIDPOINTER;
  *ppenum = new (std::nothrow) GsfElementEnum(m_dir, m_position);
  return *ppenum != nullptr ? S_OK : STG_E_INSUFFICIENTMEMORY;
}

}  // namespace amcom
