// One archive file opened through libarchive with a chosen set of formats: the member walk that the flat
// extraction and the archive type test share. Owns its libarchive handle; not copyable.
#pragma once

#include <cstdint>
#include <string>

#include "mimeletter/ArchiveExtractor.h"

struct archive;
struct archive_entry;

namespace mimeletter {

class ArchiveReader {
 public:
  // What the first header showed the file to be.
  enum class Kind { None, Zip, SevenZip, Tar, Lha, Cab, Rar, Single };
  enum class Next { Member, End, Failed };

  ArchiveReader() = default;
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;
  ~ArchiveReader();

  // Opens the file and reads the first header. False when no reader of `formats` takes it (a file that only the
  // "raw" reader would take without a compression filter is no archive), or it cannot be read.
  bool Open(const std::wstring& path, ArchiveFormats formats, const std::wstring& password);
  Kind GetKind() const { return m_kind; }
  // The system error that kept the last Open from reading the file at all (0 when it was read): a shortage of
  // descriptors or memory says nothing about the file.
  int OpenError() const { return m_openError; }
  // The compression filter over the archive (ARCHIVE_FILTER_*), 0 for none.
  int GetFilter() const { return m_filter; }

  // Moves to the next member (the first call gives the member Open read).
  Next NextMember();
  archive_entry* Entry() const { return m_entry; }
  // The member's name as wide text: UTF-8 when libarchive can tell or the bytes are valid UTF-8, else CP437.
  std::wstring MemberName() const;
  // Archive name bytes as wide text: UTF-8 when they are valid UTF-8, else CP437 (the DOS code page archives
  // were written in).
  static std::wstring DecodeName(const std::string& bytes);
  bool IsEncrypted() const;
  // Whether libarchive saw encrypted content it cannot read (7z headers, for instance).
  bool SawEncryption() const;
  // Reads member data; >0 bytes, 0 at the member's end, <0 on an error.
  long Read(void* buffer, size_t size);
  bool Skip();

 private:
  void Close();
  // Open with every reader of `formats`, or (`only`, a value of the .cpp's narrowing) the tar or raw one alone.
  bool OpenAs(const std::string& native, ArchiveFormats formats, const std::wstring& password, int only);

  archive* m_archive = nullptr;
  archive_entry* m_entry = nullptr;
  Kind m_kind = Kind::None;
  int m_filter = 0;
  bool m_firstPending = false;
  int m_openError = 0;
  std::string m_password;
};

}  // namespace mimeletter
