// The general archive engine; see CDecomp.h. Reading and writing go through libarchive (and libmspack for
// cabinets, inside ArchiveExtractor).
#include "mimeletter/CDecomp.h"

#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "family/kyr/FerrinFile.h"
#include "family/qelplatform/Tracer.h"
#include "mimeletter/ArchiveExtractor.h"
#include "mimeletter/ArchiveReader.h"
#include "mimeletter/DecompBudget.h"
#include "mimeletter/ExtractionDirectoryPath.h"
#include "mimeletter/IAttachment.h"
#include "mimeletter/MimeLetterSettings.h"
#include "platform/afx/CFileException.h"
#include "platform/resources/ResourceApi.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinError.h"
#include "platform/win/WinFile.h"

namespace {

using mimeletter::ArchiveReader;
using Kind = ArchiveReader::Kind;

// Office packages by the first local entry of the ZIP: offset, length, pattern.
struct DocumentSignature {
  int offset;
  int length;
  const char* pattern;
};
// Each pattern starts at byte 30, just past the fixed 30-byte ZIP local file header, so it is
// compared with the first member's name and, for a stored member, the bytes that follow that name.
constexpr DocumentSignature kDocuments[] = {
    {30, 19, "[Content_Types].xml"},
    {30, 42, "mimetypeapplication/vnd.oasis.opendocument"},
    {30, 38, "mimetypeapplication/vnd.sun.xml.basePK"},
};

// The one type table: what the reader saw (and its compression filter) -> our type.
struct TypeRow {
  Kind kind;
  int filter;  // -1: any
  CDecomp::ArchiveType type;
};
// Rows are tried in order and the first match wins, so a Tar or Single row counts only for its
// listed filter; a Single stream without one of these filters, or a Tar under another filter,
// matches no row.
constexpr TypeRow kTypes[] = {
    {Kind::Zip, -1, CDecomp::kZip},
    {Kind::SevenZip, -1, CDecomp::kSevenZip},
    {Kind::Tar, ARCHIVE_FILTER_NONE, CDecomp::kTar},
    {Kind::Tar, ARCHIVE_FILTER_GZIP, CDecomp::kTarGzip},
    {Kind::Tar, ARCHIVE_FILTER_BZIP2, CDecomp::kTarBzip2},
    {Kind::Tar, ARCHIVE_FILTER_XZ, CDecomp::kTarXz},
    {Kind::Single, ARCHIVE_FILTER_GZIP, CDecomp::kGzip},
    {Kind::Single, ARCHIVE_FILTER_BZIP2, CDecomp::kBzip2},
    {Kind::Single, ARCHIVE_FILTER_XZ, CDecomp::kXz},
    {Kind::Lha, -1, CDecomp::kLha},
    {Kind::Cab, -1, CDecomp::kCab},
};

// A filter of -1 in a row matches any filter; for example Kind::Tar with ARCHIVE_FILTER_XZ gives
// kTarXz, and Kind::Single with ARCHIVE_FILTER_NONE gives kNoArchive.
CDecomp::ArchiveType Lookup(Kind kind, int filter) {
  for (const TypeRow& row : kTypes) {
    if (row.kind == kind && (row.filter == -1 || row.filter == filter)) return row.type;
  }
  return CDecomp::kNoArchive;
}

// The string-table text of the library code our result stands for.
UINT TextIdOf(int result) {
  // The three size and time limits share text 18; any result not listed falls back to text 24.
  switch (result) {
    case mimeletter::kArchiveExtracted: return 0;
    case mimeletter::kArchiveNotOpened: return 1;
    case mimeletter::kArchiveDataError: return 11;
    case mimeletter::kArchiveNoResources: return 105;
    case mimeletter::kArchiveTooManyEntries: return 21;
    case mimeletter::kArchiveEntryTooLarge:
    case mimeletter::kArchiveTotalTooLarge:
    case mimeletter::kArchiveTimeSpent: return 18;
    default: return 24;
  }
}

// A string longer than the 512-character buffer is cut short; a missing string gives an empty
// text, so the trace still prints its other parts.
CStringW LoadText(UINT id) {
  wchar_t text[512] = {};
  return LoadStringW(GetModuleHandleW(L"MimeLetter.dll"), id, text, 512) > 0 ? CStringW(text) : CStringW();
}

// "Decompression Succeeded on file(s) <path>" or "Decompression Failed on file <path> - : <reason>: ... <code>".
void TraceOutcome(const CStringW& path, int result) {
  if (result == mimeletter::kArchiveExtracted) {
    Tracer::Trace(3, L"%s%s", LoadText(0).GetString(), path.GetString());
    return;
  }
  // Text 100 leads the line, followed by the path, the reason text and then the numeric result.
  Tracer::TraceError(L"%s%s%s%d", LoadText(100).GetString(), path.GetString(), LoadText(TextIdOf(result)).GetString(),
                     result);
}

// Only the member count comes from the settings; a zero or negative setting becomes 0, and every
// other limit keeps the ArchiveLimits default.
mimeletter::ArchiveLimits Limits() {
  mimeletter::ArchiveLimits limits;
  const int32_t files = mimeletter::Settings().maxFilesToDecompress;
  limits.maxEntries = files > 0 ? static_cast<uint32_t>(files) : 0;
  return limits;
}

// The name of a file in `folder` equal to `name` without regard to case, else empty.
bool NameTakenNoCase(const std::string& folder, const std::string& name) {
  // An empty folder stands for the current directory; every entry is read even after a match, and
  // the result is true when any name matches.
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return false;
  bool taken = false;
  while (dirent* e = ::readdir(dir)) {
    if (::strcasecmp(e->d_name, name.c_str()) == 0) taken = true;
  }
  ::closedir(dir);
  return taken;
}

// Owns a libarchive writer.
class ZipWriter {
 public:
  // archive_write_new can return null, in which case Open fails and the destructor frees nothing.
  ZipWriter() : m_archive(archive_write_new()) {}
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;
  ~ZipWriter() {
    if (m_archive != nullptr) archive_write_free(m_archive);
  }
  bool Open(const std::string& path) {
    return m_archive != nullptr && archive_write_set_format_zip(m_archive) == ARCHIVE_OK &&
           archive_write_open_filename(m_archive, path.c_str()) == ARCHIVE_OK;
  }
  // Adds one regular file under its own name.
  bool Add(const std::string& path) {
    // A file that cannot be opened, cannot be stat'ed or is not regular writes no header; the
    // member name is the part after the last '/', so "/tmp/a/b.txt" becomes "b.txt", and a path
    // without '/' is used whole because npos + 1 is 0.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st{};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname_utf8(entry, path.substr(path.find_last_of('/') + 1).c_str());
    archive_entry_set_size(entry, st.st_size);
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_mtime(entry, st.st_mtime, 0);
    ok = ok && archive_write_header(m_archive, entry) == ARCHIVE_OK;
    archive_entry_free(entry);
    std::vector<char> block(65536);
    // Data is copied in 64 KiB blocks; a short write by archive_write_data fails the member.
    for (ssize_t got; ok && (got = ::read(fd, block.data(), block.size())) > 0;) {
      ok = archive_write_data(m_archive, block.data(), static_cast<size_t>(got)) == got;
    }
    ::close(fd);
    return ok;
  }
  bool Close() { return archive_write_close(m_archive) == ARCHIVE_OK; }

 private:
  archive* m_archive;
};

}  // namespace

CDecomp::~CDecomp() = default;

// Only the last code is reset; the budget and the resource error stay.
int CDecomp::ReInit() {
  m_LastCode = 0;
  return 1;
}

// Up to 512 bytes are read from the current position, and a read exception counts as no document;
// each signature needs enough bytes read to cover its offset plus its length.
bool CDecomp::IsFileDocumentContainer(CFile& file) {
  unsigned char head[512] = {};
  UINT got = 0;
  try {
    got = file.Read(head, sizeof head);
  } catch (const CFileException&) {
    return false;
  }
  if (got < 4 || std::memcmp(head, "PK\x03\x04", 4) != 0) return false;
  for (const DocumentSignature& row : kDocuments) {
    if (static_cast<int>(got) >= row.offset + row.length &&
        std::memcmp(head + row.offset, row.pattern, static_cast<size_t>(row.length)) == 0) {
      return true;
    }
  }
  return false;
}

CDecomp::ArchiveType CDecomp::ArchiveTypeOf(LPCWSTR path, int* resourceError) {
  // resourceError is cleared first, so it stays 0 for every failure except a shortage of
  // descriptors or memory when opening.
  if (resourceError != nullptr) *resourceError = 0;
  if (path == nullptr || *path == 0) return kNoArchive;
  CFile file;
  if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone)) {
    const DWORD error = GetLastError();
    if (resourceError != nullptr && error == ERROR_TOO_MANY_OPEN_FILES) *resourceError = EMFILE;
    if (resourceError != nullptr && error == ERROR_NOT_ENOUGH_MEMORY) *resourceError = ENOMEM;
    return kNoArchive;
  }
  // Empty files and office packages return before libarchive is tried, and with no resource error.
  if (file.GetLength() == 0 || IsFileDocumentContainer(file)) return kNoArchive;
  // The file is closed before the reader opens the same path itself.
  file.Close();
  ArchiveReader reader;
  // An archive whose headers are encrypted still has its type (and then gives 2000).
  if (!reader.Open(path, mimeletter::ArchiveFormats::General, std::wstring()) && !reader.SawEncryption()) {
    if (resourceError != nullptr) *resourceError = reader.OpenError();
    return kNoArchive;
  }
  return Lookup(reader.GetKind(), reader.GetFilter());
}

// The resource error lands in the member field, which ResourceError then reports.
bool CDecomp::CanProcessFile(LPCWSTR path) { return ArchiveTypeOf(path, &m_ResourceError) != kNoArchive; }

int CDecomp::DecompressFile(IAttachment& part, CStringW& extractDir, CStringW password, LPCWSTR attachDir) {
  m_CurrentArchive = part.GetFullPath();
  std::wstring folder, name, extension;
  FerrinSplitFile(m_CurrentArchive.GetString(), folder, name, extension);
  // The type is checked before any folder is made, so a file that is not one of ours leaves
  // nothing behind; a resource shortage seen here gives kArchiveNoResources instead of
  // kArchiveNotOpened.
  if (ArchiveTypeOf(m_CurrentArchive.GetString(), &m_ResourceError) == kNoArchive) {
    m_LastCode = m_ResourceError != 0 ? mimeletter::kArchiveNoResources : mimeletter::kArchiveNotOpened;
    return m_LastCode;
  }
  const std::wstring file = name + extension;
  // The name is cut at its first '.', so "report.tar.gz" gives "report.dir", and ".hidden.zip"
  // gives ".dir".
  const CStringW folderName = CStringW(file.substr(0, file.find(L'.')).c_str()) + L".dir";
  extractDir = ExtractionDirectoryPath::CreateExtractDir(attachDir, folder.c_str(), folderName.GetString());
  if (extractDir.IsEmpty()) {
    Tracer::TraceError(L"Could not create a unique folder to decompress attachment: %s", m_CurrentArchive.GetString());
    m_LastCode = mimeletter::kArchiveNotOpened;
    return m_LastCode;
  }
  // CPU time is measured around the extraction alone and charged to the budget together with the
  // usage counts; when a budget is set, its remaining limits replace the settings.
  const uint64_t cpuBefore = mimeletter::DecompBudget::ThreadCpuNanoseconds();
  mimeletter::ArchiveUsage used;
  const int result = mimeletter::ArchiveExtractor::Extract(
      m_CurrentArchive.GetStdString(), extractDir.GetStdString(), m_pBudget != nullptr ? m_pBudget->Limits() : Limits(),
      password.GetStdString(), mimeletter::ArchiveFormats::General, &used);
  if (m_pBudget != nullptr) {
    m_pBudget->Settle(used, mimeletter::DecompBudget::ThreadCpuNanoseconds() - cpuBefore, result);
  }
  // The system error reported by the extraction replaces the one stored by the type check.
  m_ResourceError = used.systemError;
  ExtractionDirectoryPath::RemoveDirIfEmpty(extractDir.GetString());
  TraceOutcome(m_CurrentArchive, result);
  // Every result listed in the header fits in 16 bits.
  m_LastCode = static_cast<int16_t>(result);
  return result;
}

int CDecomp::CompressFiles(CStringW archivePath, CStringList& files, CStringW& archiveName) {
  // Without a '/' the folder is empty and the whole path is the file name; the extension is split
  // at the last '.', so "a.b.zip" is tried as "a.b.zip", then "a.b_1.zip", then "a.b_2.zip", until
  // a name is free.
  const int slash = archivePath.ReverseFind(L'/');
  const CStringW folder = archivePath.Left(slash + 1);
  const CStringW fileName = archivePath.Mid(slash + 1);
  const int dot = fileName.ReverseFind(L'.');
  const CStringW base = dot >= 0 ? fileName.Left(dot) : fileName;
  const CStringW extension = dot >= 0 ? fileName.Mid(dot) : CStringW();
  CStringW chosen = fileName;
  const std::string nativeFolder = amwin::NativePath(folder.GetStdString());
  for (int n = 1; NameTakenNoCase(nativeFolder, amwin::ToUtf8(chosen.GetStdString())); ++n) {
    chosen.Format(L"%s_%d%s", base.GetString(), n, extension.GetString());
  }
  archiveName = chosen;
  const std::string target = amwin::NativePath((folder + chosen).GetStdString());
  ZipWriter zip;
  bool ok = zip.Open(target);
  int count = 0;
  // Adding stops at the first member that fails, and count holds only the members written before
  // it.
  for (POSITION pos = files.GetHeadPosition(); ok && pos != nullptr;) {
    ok = zip.Add(amwin::NativePath(files.GetNext(pos).GetStdString()));
    if (ok) ++count;
  }
  // Close runs even after a failed open or add; any failure deletes the target file and returns
  // -1.
  ok = zip.Close() && ok;
  if (!ok) {
    ::unlink(target.c_str());
    return -1;
  }
  return count;
}
