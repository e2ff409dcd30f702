// IEnumSTATSTG over the children of one libgsf compound-file directory, in directory order.
#pragma once

#include <gsf/gsf-infile.h>

#include <atomic>

#include "platform/com/GsfRef.h"
#include "platform/com/Storage.h"

namespace amcom {

// Each enumerator holds its own directory reference and position, so clones share the directory
// but advance independently; it starts with a count of 1 and deletes itself on the last Release,
// which is why the destructor is private.
class GsfElementEnum : public IEnumSTATSTG {
 public:
  GsfElementEnum(GsfRef<GsfInfile> dir, int position);

  HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT Next(ULONG celt, STATSTG* rgelt, ULONG* pceltFetched) override;
  HRESULT Skip(ULONG celt) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumSTATSTG** ppenum) override;

 private:
  virtual ~GsfElementEnum() = default;
  int Count() const;

  GsfRef<GsfInfile> m_dir;
  int m_position;
  std::atomic<ULONG> m_refs{1};
};

}  // namespace amcom
