// The member walk over libarchive; see ArchiveReader.h.
#include "mimeletter/ArchiveReader.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>

#include "platform/win/CodePage.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinFile.h"

namespace mimeletter {

namespace {

constexpr size_t kBlock = 65536;
constexpr int kTarBlock = 512;

enum class Only { Any, Tar, Raw };

ArchiveReader::Kind KindOf(int format) {
  switch (format & ARCHIVE_FORMAT_BASE_MASK) {
    case ARCHIVE_FORMAT_ZIP: return ArchiveReader::Kind::Zip;
    case ARCHIVE_FORMAT_7ZIP: return ArchiveReader::Kind::SevenZip;
    case ARCHIVE_FORMAT_TAR: return ArchiveReader::Kind::Tar;
    case ARCHIVE_FORMAT_LHA: return ArchiveReader::Kind::Lha;
    case ARCHIVE_FORMAT_CAB: return ArchiveReader::Kind::Cab;
    case ARCHIVE_FORMAT_RAR:
    case ARCHIVE_FORMAT_RAR_V5: return ArchiveReader::Kind::Rar;
    case ARCHIVE_FORMAT_RAW: return ArchiveReader::Kind::Single;
    default: return ArchiveReader::Kind::None;
  }
}

// Only the readers named here: libarchive's "all" would also take any text file as mtree, and ISO images.
// ArchiveSignature rules files out before they reach these readers: a reader or filter added here needs its
// marks there. `only` narrows a compressed general file to the tar or the raw reader.
void EnableFormats(archive* a, ArchiveFormats formats, Only only) {
  if (formats == ArchiveFormats::Rar) {
    archive_read_support_filter_none(a);
    archive_read_support_format_rar(a);
    archive_read_support_format_rar5(a);
    return;
  }
  archive_read_support_filter_none(a);
  archive_read_support_filter_gzip(a);
  archive_read_support_filter_bzip2(a);
  archive_read_support_filter_xz(a);
  if (only != Only::Raw) archive_read_support_format_tar(a);
  if (only != Only::Tar) archive_read_support_format_raw(a);
  if (only != Only::Any) return;
  archive_read_support_format_zip(a);
  archive_read_support_format_7zip(a);
  archive_read_support_format_lha(a);
  archive_read_support_format_cab(a);
}

// Whether a block is a tar header: its checksum (the sum of its bytes, the checksum field read as blanks, in
// octal in that field) holds. A block of zeros does not.
bool IsTarHeader(const unsigned char* block) {
  constexpr int kChecksumAt = 148;
  constexpr int kChecksumLength = 8;
  uint32_t unsignedSum = 0;
  int32_t signedSum = 0;
  for (int i = 0; i < kTarBlock; ++i) {
    const bool field = i >= kChecksumAt && i < kChecksumAt + kChecksumLength;
    unsignedSum += field ? ' ' : block[i];
    signedSum += field ? ' ' : static_cast<signed char>(block[i]);
  }
  int i = kChecksumAt;
  while (i < kChecksumAt + kChecksumLength && block[i] == ' ') ++i;
  int digits = 0;
  int64_t stored = 0;
  for (; i < kChecksumAt + kChecksumLength && block[i] >= '0' && block[i] <= '7'; ++i, ++digits) {
    stored = stored * 8 + (block[i] - '0');
  }
  if (digits == 0 || (i < kChecksumAt + kChecksumLength && block[i] != ' ' && block[i] != 0)) return false;
  return stored == unsignedSum || stored == signedSum;
}

// The first decompressed block of a compressed file is a tar header. `error` receives the system error when
// the file could not be opened.
bool DecompressedTarHeader(const std::string& native, int& error) {
  archive* a = archive_read_new();
  if (a == nullptr) return false;
  EnableFormats(a, ArchiveFormats::General, Only::Raw);
  unsigned char block[kTarBlock];
  size_t got = 0;
  archive_entry* entry = nullptr;
  if (archive_read_open_filename(a, native.c_str(), kBlock) != ARCHIVE_OK) {
    error = archive_errno(a);
  } else if (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
    while (got < sizeof block) {
      const la_ssize_t r = archive_read_data(a, block + got, sizeof block - got);
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
  }
  archive_read_free(a);
  return got == sizeof block && IsTarHeader(block);
}

}  // namespace

ArchiveReader::~ArchiveReader() { Close(); }

void ArchiveReader::Close() {
  if (m_archive != nullptr) archive_read_free(m_archive);
  m_archive = nullptr;
  m_entry = nullptr;
}

bool ArchiveReader::Open(const std::wstring& path, ArchiveFormats formats, const std::wstring& password) {
  const std::string native = amwin::NativePath(path);
  m_openError = 0;
  if (!OpenAs(native, formats, password, static_cast<int>(Only::Any))) return false;
  // A single compressed file is a tar archive only when its data begins with a tar header: libarchive's tar
  // reader also takes zeros (an empty archive), and the data would then never be seen.
  if (m_filter == ARCHIVE_FILTER_NONE || (m_kind != Kind::Tar && m_kind != Kind::Single)) return true;
  int error = 0;
  const bool tar = DecompressedTarHeader(native, error);
  if (IsResourceShortage(error)) {
    // The file was not looked at: its kind is not known.
    Close();
    m_kind = Kind::None;
    m_openError = error;
    return false;
  }
  const Only only = tar ? Only::Tar : Only::Raw;
  if ((only == Only::Tar) == (m_kind == Kind::Tar)) return true;
  return OpenAs(native, formats, password, static_cast<int>(only));
}

bool ArchiveReader::OpenAs(const std::string& native, ArchiveFormats formats, const std::wstring& password,
                           int only) {
  Close();
  m_kind = Kind::None;
  m_archive = archive_read_new();
  if (m_archive == nullptr) return false;
  EnableFormats(m_archive, formats, static_cast<Only>(only));
  if (!password.empty()) {
    m_password = amwin::ToUtf8(password);
    archive_read_add_passphrase(m_archive, m_password.c_str());
  }
  if (archive_read_open_filename(m_archive, native.c_str(), kBlock) != ARCHIVE_OK) {
    // No reader took the file, or it could not be opened: libarchive has no format to ask anything of afterwards.
    if (IsResourceShortage(archive_errno(m_archive))) m_openError = archive_errno(m_archive);
    Close();
    return false;
  }
  const int r = archive_read_next_header(m_archive, &m_entry);
  if (r < ARCHIVE_WARN) {
    // An archive whose headers are encrypted still says what it is.
    if (archive_read_has_encrypted_entries(m_archive) > 0) m_kind = KindOf(archive_format(m_archive));
    return false;
  }
  m_filter = archive_filter_code(m_archive, 0);
  m_kind = KindOf(archive_format(m_archive));
  if (m_kind == Kind::Single && m_filter == ARCHIVE_FILTER_NONE) m_kind = Kind::None;
  if (m_kind == Kind::None) return false;
  m_firstPending = r != ARCHIVE_EOF;
  if (r == ARCHIVE_EOF) m_entry = nullptr;
  return true;
}

ArchiveReader::Next ArchiveReader::NextMember() {
  if (m_archive == nullptr) return Next::Failed;
  if (m_firstPending) {
    m_firstPending = false;
    return Next::Member;
  }
  if (m_entry == nullptr) return Next::End;
  const int r = archive_read_next_header(m_archive, &m_entry);
  if (r == ARCHIVE_EOF) {
    m_entry = nullptr;
    return Next::End;
  }
  if (r < ARCHIVE_WARN) {
    m_entry = nullptr;
    return Next::Failed;
  }
  return Next::Member;
}

std::wstring ArchiveReader::MemberName() const {
  if (m_entry == nullptr) return std::wstring();
  if (const char* utf8 = archive_entry_pathname_utf8(m_entry); utf8 != nullptr) return amwin::FromUtf8(utf8);
  const char* raw = archive_entry_pathname(m_entry);
  return raw == nullptr ? std::wstring() : DecodeName(raw);
}

std::wstring ArchiveReader::DecodeName(const std::string& bytes) {
  if (amwin::ToStrictUtf8(amwin::FromUtf8(bytes)) == bytes) return amwin::FromUtf8(bytes);
  std::wstring wide;
  if (amwin::CharsetToWide(bytes, "ibm437", wide)) return wide;
  return amwin::FromUtf8(bytes);
}

bool ArchiveReader::IsEncrypted() const { return m_entry != nullptr && archive_entry_is_encrypted(m_entry) != 0; }

bool ArchiveReader::SawEncryption() const {
  return m_archive != nullptr && archive_read_has_encrypted_entries(m_archive) > 0;
}

long ArchiveReader::Read(void* buffer, size_t size) {
  const la_ssize_t got = archive_read_data(m_archive, buffer, size);
  return got < 0 ? -1 : static_cast<long>(got);
}

bool ArchiveReader::Skip() { return archive_read_data_skip(m_archive) >= ARCHIVE_WARN; }

}  // namespace mimeletter
