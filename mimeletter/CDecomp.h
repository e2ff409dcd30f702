// The general archive engine of a message: tells which part files are archives it opens (one type table, also
// used by DecompressFile), unpacks one into a fresh extraction folder beside the part, flat and within the
// limits of ArchiveExtractor, and packs files into a new ZIP archive. Office documents that are ZIP packages
// (OOXML, ODF, the older office-suite format) are documents, not archives. One CDecomp belongs to one message
// and is used by one thread at a time; it owns nothing beyond a call but its last result.
#pragma once

#include <cstdint>

#include "mimeletter/IArchiveEngine.h"
#include "platform/afx/AfxList.h"
#include "platform/afx/CFile.h"
#include "platform/afx/CString.h"

class CDecomp : public IArchiveEngine {
 public:
  // Our archive type numbers (0: none of ours).
  enum ArchiveType {
    kNoArchive = 0,
    kZip = 1,
    kSevenZip = 2,
    kTar = 3,
    kTarGzip = 4,
    kTarBzip2 = 5,
    kTarXz = 6,
    kGzip = 7,
    kBzip2 = 8,
    kXz = 9,
    kLha = 11,
    kCab = 14,
  };

  CDecomp() = default;
  ~CDecomp() override;
  CDecomp(const CDecomp&) = delete;
  CDecomp& operator=(const CDecomp&) = delete;

  // Starts afresh after a failed decomposition; 1 (nothing is kept between archives that could go wrong).
  int ReInit();
  // True when `path` is a non-empty file of a type of the table and no office document.
  bool CanProcessFile(LPCWSTR path) override;
  // Whether the open file (read from its current position) starts like an office document package.
  static bool IsFileDocumentContainer(CFile& file);
  // The type-table entry of the file, kNoArchive when it is none or an office document, or when it could not be
  // read for want of descriptors or memory (then `resourceError`, when given, receives the errno).
  static ArchiveType ArchiveTypeOf(LPCWSTR path, int* resourceError = nullptr);
  // Unpacks the part's file into a new folder "<name before its first '.'>.dir" beside it (extractDir receives
  // it, with a trailing '/'; an empty folder is removed again). Results: 0 unpacked; 1 not unpacked (no archive
  // of ours, no folder); 2 damaged part way (what came before stays); 1000 too many members; 1001 a member over
  // 102,400,000 bytes; 1002 more than 512,000,000 bytes in all; 1003 the CPU time of the message's budget
  // spent; 2000 an encrypted member not opened (nothing written). With a budget, the member and byte limits are
  // what is left of it. A password, when given, is tried on encrypted ZIP members.
  int DecompressFile(IAttachment& part, CStringW& extractDir, CStringW password, LPCWSTR attachDir) override;
  int SuccessCode() const override { return 0; }
  int ResourceError() const override { return m_ResourceError; }
  void SetBudget(mimeletter::DecompBudget* budget) override { m_pBudget = budget; }
  // Packs `files` (in list order, by their own names) into a new ZIP archive at `archivePath`, or at a free
  // name "<base>_<n>.<ext>" beside it when that name is taken (compared without case); archiveName receives the
  // file name used. Returns the number of members, or -1 when the archive could not be written (none is left).
  int CompressFiles(CStringW archivePath, CStringList& files, CStringW& archiveName);
  // The result of the last DecompressFile.
  int16_t GetLastCode() const { return m_LastCode; }

 private:
  int16_t m_LastCode = 0;
  CStringW m_CurrentArchive;
  mimeletter::DecompBudget* m_pBudget = nullptr;
  int m_ResourceError = 0;
};
