// IStream over a libgsf input: reads from the object's own position, so several streams of one file never
// disturb each other.
#include "platform/com/GsfStream.h"

#include <algorithm>
#include <cstring>

#include "platform/com/GsfStorage.h"

namespace amcom {

GsfStream::GsfStream(GsfRef<GsfInput> input, std::wstring name) : m_input(std::move(input)), m_name(std::move(name)) {}

HRESULT GsfStream::QueryInterface(REFIID riid, void** ppvObject) {
  if (ppvObject == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
    *ppvObject = static_cast<IStream*>(this);
    AddRef();
    return S_OK;
  }
  *ppvObject = nullptr;
  return E_NOINTERFACE;
}

ULONG GsfStream::AddRef() { return ++m_refs; }

ULONG GsfStream::Release() {
  const ULONG left = --m_refs;
  if (left == 0) delete this;
  return left;
}

// Every outcome that reads nothing, including pv null, leaves *pcbRead at 0.
HRESULT GsfStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
  if (pcbRead != nullptr) *pcbRead = 0;
  if (pv == nullptr) return STG_E_INVALIDPOINTER;
  const uint64_t size = static_cast<uint64_t>(gsf_input_size(m_input.get()));
  // At or past the end, or with cb 0, nothing is read and S_OK is returned rather than S_FALSE.
  if (m_position >= size || cb == 0) return S_OK;
  // The count is capped at what remains; e.g. size 10, position 8, cb 5 reads 2.
  const size_t count = static_cast<size_t>(std::min<uint64_t>(cb, size - m_position));
  // gsf_input_seek answers TRUE on failure.
  if (gsf_input_seek(m_input.get(), static_cast<gsf_off_t>(m_position), G_SEEK_SET)) return STG_E_READFAULT;
  // On a failed read m_position is not advanced, so a retry starts from the same place.
  if (gsf_input_read(m_input.get(), count, static_cast<guint8*>(pv)) == nullptr) return STG_E_READFAULT;
  m_position += count;
  if (pcbRead != nullptr) *pcbRead = static_cast<ULONG>(count);
  return S_OK;
}

HRESULT GsfStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) {
  int64_t base = 0;
  switch (dwOrigin) {
    case STREAM_SEEK_SET:
      base = 0;
      break;
    case STREAM_SEEK_CUR:
      base = static_cast<int64_t>(m_position);
      break;
    case STREAM_SEEK_END:
      base = static_cast<int64_t>(gsf_input_size(m_input.get()));
      break;
    default:
      return STG_E_INVALIDFUNCTION;
  }
  const int64_t move = dlibMove.QuadPart;
  // A result below 0 or beyond INT64_MAX is refused and m_position left as it was; e.g. base 5,
  // move -6 fails. Seeking past the end is allowed.
  if ((move < 0 && base + move < 0) || (move > 0 && base > INT64_MAX - move)) return STG_E_INVALIDFUNCTION;
  m_position = static_cast<uint64_t>(base + move);
  if (plibNewPosition != nullptr) plibNewPosition->QuadPart = m_position;
  return S_OK;
}

HRESULT GsfStream::Stat(STATSTG* pstatstg, DWORD grfStatFlag) {
  // Reports the stream's size with the name it was opened under.
  return GsfStorage::FillStat(m_input.get(), m_name, grfStatFlag, pstatstg);
}

}  // namespace amcom
