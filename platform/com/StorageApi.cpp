// Opening compound files: the signature test and the root storage over libgsf.
#include <errno.h>
#include <fcntl.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-input-stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/com/CompoundFileCheck.h"
#include "platform/com/GsfInit.h"
#include "platform/com/GsfStorage.h"
#include "platform/win/OwnedFd.h"
#include "platform/win/Utf8.h"

namespace {

constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Maps the errno of a failed open to a storage error; anything not listed, such as EIO or ELOOP,
// becomes STG_E_READFAULT.
HRESULT OpenErrorOf(int error) {
  switch (error) {
    case ENOENT:
      return STG_E_FILENOTFOUND;
    case ENOTDIR:
      return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
      return STG_E_ACCESSDENIED;
    case ENOMEM:
      return STG_E_INSUFFICIENTMEMORY;
    default:
      return STG_E_READFAULT;
  }
}

// S_OK with the signature, S_FALSE without, or the open error.
HRESULT CheckSignature(const std::string& path) {
  // Only the first eight bytes are needed; pread at offset 0 reads them without using or moving a
  // file position, and the descriptor is closed when fd goes out of scope.
  amwin::kobj::OwnedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valid()) return OpenErrorOf(errno);
  unsigned char head[sizeof(kSignature)];
  const ssize_t got = ::pread(fd.Get(), head, sizeof(head), 0);
  // On Linux a directory can be opened read-only, and only the read then fails with EISDIR, so a
  // directory is reported as access denied rather than a read fault.
  if (got < 0) return errno == EISDIR ? STG_E_ACCESSDENIED : STG_E_READFAULT;
  // A file shorter than the signature reads fewer than eight bytes and counts as no signature
  // (S_FALSE), not as an error.
  return got == static_cast<ssize_t>(sizeof(head)) && std::memcmp(head, kSignature, sizeof(head)) == 0 ? S_OK : S_FALSE;
}

}  // namespace

HRESULT StgIsStorageFile(const OLECHAR* pwcsName) {
  if (pwcsName == nullptr) return STG_E_INVALIDNAME;
  return CheckSignature(amwin::ToUtf8(pwcsName));
}

HRESULT StgOpenStorage(const OLECHAR* pwcsName, IStorage* /*pstgPriority*/, DWORD grfMode, SNB /*snbExclude*/,
                       DWORD /*reserved*/, IStorage** ppstgOpen) {
  if (ppstgOpen == nullptr) return STG_E_INVALIDPOINTER;
  *ppstgOpen = nullptr;
  if (pwcsName == nullptr) return STG_E_INVALIDNAME;
  HRESULT hr = amcom::GsfStorage::CheckReadMode(grfMode);
  if (FAILED(hr)) return hr;
  const std::string path = amwin::ToUtf8(pwcsName);
  hr = CheckSignature(path);
  if (FAILED(hr)) return hr;
  // A readable file without the signature is reported as STG_E_FILEALREADYEXISTS, as the header
  // documents.
  if (hr == S_FALSE) return STG_E_FILEALREADYEXISTS;
  // A false answer ends the open with STG_E_DOCFILECORRUPT before libgsf is initialised or given
  // the file.
  if (!amcom::CompoundFileIsSound(path)) return STG_E_DOCFILECORRUPT;
  amcom::InitGsf();
  amcom::GsfRef<GsfInput> input(gsf_input_stdio_new(path.c_str(), nullptr));
  if (!input) return STG_E_ACCESSDENIED;
  amcom::GsfRef<GsfInfile> root(gsf_infile_msole_new(input.get(), nullptr));
  if (!root) return STG_E_DOCFILECORRUPT;
  *ppstgOpen = new (std::nothrow) amcom::GsfStorage(std::move(root), L"Root Entry");
  return *ppstgOpen != nullptr ? S_OK : STG_E_INSUFFICIENTMEMORY;
}

// A zero-byte request still gets one byte, because malloc(0) may return null and a null result
// would look like a failure.
LPVOID CoTaskMemAlloc(size_t cb) { return std::malloc(cb == 0 ? 1 : cb); }

void CoTaskMemFree(LPVOID pv) { std::free(pv); }
