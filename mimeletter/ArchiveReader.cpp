// The member walk over libarchive; see ArchiveReader.h.
#include "mimeletter/ArchiveReader.h"

#include <archive.h>
#include <archive_entry.h>

#include "platform/win/CodePage.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinFile.h"

namespace mimeletter {

namespace {

constexpr size_t kBlock = 65536;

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
// marks there.
void EnableFormats(archive* a, ArchiveFormats formats) {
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
  archive_read_support_format_zip(a);
  archive_read_support_format_7zip(a);
  archive_read_support_format_tar(a);
  archive_read_support_format_lha(a);
  archive_read_support_format_cab(a);
  archive_read_support_format_raw(a);
}

}  // namespace

ArchiveReader::~ArchiveReader() { Close(); }

void ArchiveReader::Close() {
  if (m_archive != nullptr) archive_read_free(m_archive);
  m_archive = nullptr;
  m_entry = nullptr;
}

bool ArchiveReader::Open(const std::wstring& path, ArchiveFormats formats, const std::wstring& password) {
  Close();
  m_kind = Kind::None;
  m_archive = archive_read_new();
  if (m_archive == nullptr) return false;
  EnableFormats(m_archive, formats);
  if (!password.empty()) {
    m_password = amwin::ToUtf8(password);
    archive_read_add_passphrase(m_archive, m_password.c_str());
  }
  const std::string native = amwin::NativePath(path);
  if (archive_read_open_filename(m_archive, native.c_str(), kBlock) != ARCHIVE_OK) return false;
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
