// IStream over one libgsf compound-file stream.
#pragma once

#include <gsf/gsf-input.h>

#include <atomic>
#include <string>

#include "platform/com/GsfRef.h"
#include "platform/com/Storage.h"

namespace amcom {

class GsfStream : public IStream {
 public:
  GsfStream(GsfRef<GsfInput> input, std::wstring name);

  HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override;
  HRESULT Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override;
  HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;

 private:
  virtual ~GsfStream() = default;

  GsfRef<GsfInput> m_input;
  std::wstring m_name;
  uint64_t m_position = 0;  // may lie past the end after a seek
  std::atomic<ULONG> m_refs{1};
};

}  // namespace amcom
