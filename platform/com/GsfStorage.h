// IStorage over one libgsf compound-file directory (the root or a sub-storage).
#pragma once

#include <gsf/gsf-infile.h>

#include <atomic>
#include <string>

#include "platform/com/GsfRef.h"
#include "platform/com/Storage.h"

namespace amcom {

class GsfStorage : public IStorage {
 public:
  // Takes a reference to `dir`; the new object's own count is 1.
  GsfStorage(GsfRef<GsfInfile> dir, std::wstring name);

  HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT OpenStream(const OLECHAR* pwcsName, void* reserved1, DWORD grfMode, DWORD reserved2,
                     IStream** ppstm) override;
  HRESULT OpenStorage(const OLECHAR* pwcsName, IStorage* pstgPriority, DWORD grfMode, SNB snbExclude, DWORD reserved,
                      IStorage** ppstg) override;
  HRESULT EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3, IEnumSTATSTG** ppenum) override;
  HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;

  // Checks a mode for this read-only layer: S_OK, STG_E_ACCESSDENIED for writing, STG_E_INVALIDFLAG otherwise.
  static HRESULT CheckReadMode(DWORD grfMode);
  // A STATSTG for an element; the name copied unless STATFLAG_NONAME.
  static HRESULT FillStat(GsfInput* element, const std::wstring& name, DWORD grfStatFlag, STATSTG* pstatstg);
  // Whether a child of a compound-file directory is itself a storage.
  static bool IsStorage(GsfInput* element);

 private:
  virtual ~GsfStorage() = default;
  // The child of that name (compared without regard to case), or an empty reference.
  GsfRef<GsfInput> FindChild(const OLECHAR* name) const;

  GsfRef<GsfInfile> m_dir;
  std::wstring m_name;
  std::atomic<ULONG> m_refs{1};
};

}  // namespace amcom
