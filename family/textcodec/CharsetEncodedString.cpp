// A run of text in its charset, with its archive file; see CharsetEncodedString.h.
#include "family/textcodec/CharsetEncodedString.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "family/qelplatform/Tracer.h"
#include "family/textcodec/CharsetConvert.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/OwnedFd.h"
#include "platform/win/Utf8.h"

namespace {

// A write may take fewer bytes than asked, so the loop advances by what was written and tries
// again. An interrupted call (EINTR) is repeated; any other error fails.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A new, empty file of our own under the installation's "tmp" folder; empty on failure.
std::string CreateArchiveFile() {
  std::string path = amwin::RootFolder("tmp") + "/amtext_XXXXXX.tmp";
  // The suffix length 4 keeps ".tmp" at the end while the six X characters are replaced in `path`
  // itself. The file is created new, so no existing file is reused; it is closed at once and
  // PushToDisk reopens it by name.
  const int fd = ::mkstemps(path.data(), 4);
  if (fd < 0) return std::string();
  ::close(fd);
  return path;
}

}  // namespace

CCharsetEncodedString::CCharsetEncodedString() = default;

CCharsetEncodedString::CCharsetEncodedString(const char* bytes, int length, const char* charset)
    : m_Charset(charset) {
  AddBytes(bytes, length);
}

CCharsetEncodedString::CCharsetEncodedString(const CCharsetEncodedString& other) { *this = other; }

CCharsetEncodedString& CCharsetEncodedString::operator=(const CCharsetEncodedString& other) {
  // The source's bytes are read first, from its archive file if needed. This object's own file is
  // then deleted, and the copy is marked dirty so its first push writes a new file.
  if (this == &other) return *this;
  CBufferEx<char> bytes;
  other.GetEncodedData(bytes);
  DropArchiveFile();
  m_Charset = other.m_Charset;
  m_Data = std::move(bytes);
  m_bOnDiskOnly = false;
  m_bDirty = true;
  m_nMemoryLimit = other.m_nMemoryLimit;
  return *this;
}

CCharsetEncodedString::CCharsetEncodedString(CCharsetEncodedString&& other) noexcept { *this = std::move(other); }

CCharsetEncodedString& CCharsetEncodedString::operator=(CCharsetEncodedString&& other) noexcept {
  if (this == &other) return *this;
  DropArchiveFile();
  m_Charset = std::move(other.m_Charset);
  m_Data = std::move(other.m_Data);
  m_ArchiveFile = std::move(other.m_ArchiveFile);
  m_bOnDiskOnly = other.m_bOnDiskOnly;
  m_bDirty = other.m_bDirty;
  m_nMemoryLimit = other.m_nMemoryLimit;
  // The source forgets the file, so its destructor does not delete the file this object now owns.
  other.m_ArchiveFile.Empty();
  other.m_bOnDiskOnly = false;
  other.m_bDirty = true;
  return *this;
}

CCharsetEncodedString::~CCharsetEncodedString() { DropArchiveFile(); }

void CCharsetEncodedString::SetCharset(const char* charset) { m_Charset = charset; }

void CCharsetEncodedString::AddBytes(const char* bytes, int length) {
  // A null pointer or a length of zero or less adds nothing.
  if (bytes == nullptr || length <= 0) return;
  CBufferEx<char>* data = MutableBytes();
  // When the archive file cannot be read back, the bytes are dropped without notice.
  if (data != nullptr) data->Append(bytes, length);
}

void CCharsetEncodedString::AddBytes(CBufferEx<char>&& bytes) {
  if (bytes.IsEmpty()) return;
  CBufferEx<char>* data = MutableBytes();
  if (data == nullptr) return;
  // An empty string takes the buffer's storage instead of copying it.
  if (data->IsEmpty())
    *data = std::move(bytes);
  else
    data->Append(bytes);
}

BOOL CCharsetEncodedString::AddText(const wchar_t* text, int length) {
  if (text == nullptr || length <= 0) return TRUE;
  bool lossy = false;
  const std::string bytes =
      textcodec::WideToBytes(std::wstring_view(text, static_cast<size_t>(length)), m_Charset.View(), &lossy);
  // The bytes are appended even when lossy is set; FALSE only reports that a substitution
  // happened.
  AddBytes(bytes.data(), static_cast<int>(bytes.size()));
  return lossy ? FALSE : TRUE;
}

// Keeps the archive file but marks the data dirty, so the next push truncates the file to zero
// bytes.
void CCharsetEncodedString::Empty() {
  m_Data.Empty();
  m_bOnDiskOnly = false;
  m_bDirty = true;
}

BOOL CCharsetEncodedString::IsEmpty() const { return GetLength() == 0 ? TRUE : FALSE; }

int CCharsetEncodedString::GetLength() const {
  // Bytes that exist only on disk are measured by the file's size. A file that cannot be examined
  // counts as 0, so IsEmpty then reports TRUE.
  if (!m_bOnDiskOnly) return m_Data.GetLength();
  struct stat st;
  if (::stat(amwin::ToUtf8(m_ArchiveFile.GetStdString()).c_str(), &st) != 0) return 0;
  return static_cast<int>(st.st_size);
}

const CBufferEx<char>& CCharsetEncodedString::View(CBufferEx<char>& scratch) const {
  if (!m_bOnDiskOnly) return m_Data;
  // Emptied first because ReadArchiveFile appends. A failed read leaves only what was read before
  // the failure.
  scratch.Empty();
  ReadArchiveFile(scratch);
  return scratch;
}

CBufferEx<char>* CCharsetEncodedString::MutableBytes() {
  // Bytes that exist only on disk are read back first, and the caller's change marks them dirty so
  // the next push rewrites the file.
  if (m_bOnDiskOnly && !UpdateFromDisk()) return nullptr;
  m_bDirty = true;
  return &m_Data;
}

bool CCharsetEncodedString::BytesInMemory(std::string_view& bytes) const {
  if (m_bOnDiskOnly) return false;
  bytes = m_Data.View();
  return true;
}

void CCharsetEncodedString::GetEncodedData(CBufferEx<char>& out) const {
  CBufferEx<char> scratch;
  out.Append(View(scratch));
}

void CCharsetEncodedString::GetDecodedDataAsUnicode(CBufferEx<wchar_t>& out) const {
  CBufferEx<char> scratch;
  const std::wstring text = textcodec::BytesToWide(View(scratch).View(), m_Charset.View());
  out.Append(text.data(), static_cast<int>(text.size()));
}

void CCharsetEncodedString::GetDecodedDataAsUTF8(CBufferEx<char>& out) const {
  CBufferEx<char> scratch;
  const CBufferEx<char>& bytes = View(scratch);
  // Text that is UTF-8 already goes over without a converted copy.
  if (textcodec::IsAlreadyUtf8(bytes.View(), m_Charset.View())) {
    out.Append(bytes);
    return;
  }
  // Other charsets are decoded to wide text first, then encoded as UTF-8.
  const std::string text = textcodec::WideToUtf8(textcodec::BytesToWide(bytes.View(), m_Charset.View()));
  out.Append(text.data(), static_cast<int>(text.size()));
}

BOOL CCharsetEncodedString::ChangeToUTF8Encoding() {
  if (textcodec::IsUtf8Charset(m_Charset.View())) return TRUE;
  CBufferEx<char> scratch;
  // Converted from the current bytes before MutableBytes, so a failed read back leaves both the
  // bytes and the charset as they were.
  const std::string text = textcodec::BytesToUtf8(View(scratch).View(), m_Charset.View());
  CBufferEx<char>* data = MutableBytes();
  if (data == nullptr) return FALSE;
  *data = std::string_view(text);
  m_Charset = "utf-8";
  return TRUE;
}

BOOL CCharsetEncodedString::PushToDisk() {
  // Bytes that exist only on disk have not changed since they were written, so there is nothing to
  // do.
  if (m_bOnDiskOnly) return TRUE;
  if (m_ArchiveFile.IsEmpty()) {
    const std::string path = CreateArchiveFile();
    if (path.empty()) {
      Tracer::TraceError("CCharsetEncodedString: cannot create a file under %s: errno %d",
                         amwin::RootFolder("tmp").c_str(), errno);
      return FALSE;
    }
    m_ArchiveFile = amwin::FromUtf8(path).c_str();
    // A new file is empty, so the bytes must be written whatever the dirty flag said.
    m_bDirty = true;
  }
  if (m_bDirty) {
    const std::string path = amwin::ToUtf8(m_ArchiveFile.GetStdString());
    // Truncates, so a shorter body after Empty or a conversion leaves none of the old bytes
    // behind.
    amwin::kobj::OwnedFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!fd.Valid() || !WriteAll(fd.Get(), m_Data.GetData(), static_cast<size_t>(m_Data.GetLength()))) {
      Tracer::TraceError("CCharsetEncodedString: cannot write %s: errno %d", path.c_str(), errno);
      // The dirty flag stays set and the memory is kept, so a later push tries again.
      return FALSE;
    }
    m_bDirty = false;
  }
  // Memory is released only above the limit. With the default 1 MiB limit, a 2 MiB body then
  // exists only in the file, while a 500 KB body stays in memory as well.
  if (m_Data.GetLength() > m_nMemoryLimit) {
    m_Data.Empty();
    m_Data.FreeExtra();
    m_bOnDiskOnly = true;
  }
  return TRUE;
}

BOOL CCharsetEncodedString::UpdateFromDisk() {
  if (!m_bOnDiskOnly) return TRUE;
  CBufferEx<char> bytes;
  if (!ReadArchiveFile(bytes)) return FALSE;
  // Memory now matches the file, so the data is clean and an unchanged string is not written
  // again.
  m_Data = std::move(bytes);
  m_bOnDiskOnly = false;
  m_bDirty = false;
  return TRUE;
}

CStringW CCharsetEncodedString::GetEncodedArchiveFilename() const { return m_ArchiveFile; }

BOOL CCharsetEncodedString::ReadArchiveFile(CBufferEx<char>& into) const {
  const std::string path = amwin::ToUtf8(m_ArchiveFile.GetStdString());
  amwin::kobj::OwnedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valid()) {
    Tracer::TraceError("CCharsetEncodedString: cannot read %s: errno %d", path.c_str(), errno);
    return FALSE;
  }
  // Reads in chunks of 64 KiB until end of file, repeating interrupted reads. On an error, `into`
  // keeps what was appended before it.
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd.Get(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      Tracer::TraceError("CCharsetEncodedString: cannot read %s: errno %d", path.c_str(), errno);
      return FALSE;
    }
    if (n == 0) return TRUE;
    into.Append(chunk, static_cast<int>(n));
  }
}

void CCharsetEncodedString::DropArchiveFile() {
  if (m_ArchiveFile.IsEmpty()) return;
  ::unlink(amwin::ToUtf8(m_ArchiveFile.GetStdString()).c_str());
  m_ArchiveFile.Empty();
  // Marked dirty so the next push creates a new file and writes the bytes into it.
  m_bDirty = true;
}
