// The RAR decomposer of a message: recognises RAR archives among parts and has the extractor program unpack
// them into an extraction folder. The extractor runs as a child process in a process group of its own, waited
// for with a time limit, one run per command line at a time across every process of the installation.
//
// One belongs to a message; its archive tests are serialised by its own lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "mimeletter/IArchiveEngine.h"
#include "platform/afx/AfxList.h"
#include "platform/afx/CString.h"

class IAttachment;
namespace mimeletter {
class DecompBudget;
class RarHeaders;
struct RarMember;
}

class CDecompRAR : public IArchiveEngine {
 public:
  CDecompRAR();
  ~CDecompRAR() override;
  CDecompRAR(const CDecompRAR&) = delete;
  CDecompRAR& operator=(const CDecompRAR&) = delete;

  // A file that starts with "Rar!" and whose test passes at least one member or finds bad data (which is
  // then reported by the extraction). A self-extracting archive does not start so.
  bool CanProcessFile(const wchar_t* path) override;
  // Unpacks the part's file into a new folder beside it (named after the file with ".dir", made under
  // `attachDir`), given back in `extractDir`: 1 success, 1000-1002 a limit, 2000 encrypted or bad data, else a
  // failure below 1000 after which what was written stays (-1: the extractor did not start; 259: it was ended
  // at the time limit; 2: no folder). The folder is removed when empty; what is in it is left writable.
  int DecompressFile(IAttachment& part, CStringW& extractDir, CStringW password, const wchar_t* attachDir) override;
  int SuccessCode() const override { return 1; }
  // Packing RAR archives is not offered: 0, nothing done.
  int CompressFiles(CStringW archivePath, CStringList& files, CStringW& archiveName);
  // The in-process walk over the members, judged by their headers (and a stored member by its checksum),
  // stopping at the first that fails: 0 nothing passed (or no archive), 1 at least one member passed, 2000 bad
  // data or an encrypted member. `mode` bits: 1 extract, 2 test, 4 print (a stored member's data to standard
  // output), 8 name a missing next volume. The walk and each member are traced.
  int TestArchive(const wchar_t* path, int mode, const wchar_t* password);
  enum TestMode { kModeExtract = 1, kModeTest = 2, kModePrint = 4, kModeAskVolume = 8 };

  // Another extractor program (taking the same command line) and wait limit than the installed amunrar and 60 s
  // (an installation that runs its own; tests use stand-ins).
  void SetExtractor(const CStringW& program, uint32_t waitSeconds);
  // The budget of the message (null: none). The extractor is given what is left of it and the run is charged
  // with the files it left and the CPU time it used.
  void SetBudget(mimeletter::DecompBudget* budget) override { m_pBudget = budget; }
  // The errno that kept the last CanProcessFile from reading the file (no descriptor or memory), else 0.
  int ResourceError() const override { return m_ResourceError; }

  // Runs `commandLine` under the named lock that its text names (waiting without limit for an earlier run of
  // the same line); result as RunProcessAndWait.
  static int32_t RunExtractorSerialised(const CStringW& commandLine, uint32_t waitSeconds = 60,
                                        const wchar_t* environment = nullptr, uint64_t* cpuNanoseconds = nullptr);
  // Runs `commandLine` (with `environment`, a block of wide "NAME=value" texts, when not null) and returns its
  // exit code; -1 when it could not be started. A run still going after `waitSeconds` (never less than 10) is
  // killed with everything it started and reaped before the return, and the result is 259, the still-active
  // code. `cpuNanoseconds`, when not null, receives the CPU time the program used (0 when nothing started).
  static int32_t RunProcessAndWait(const CStringW& commandLine, uint32_t waitSeconds,
                                   const wchar_t* environment = nullptr, uint64_t* cpuNanoseconds = nullptr);
  // The name of the lock RunExtractorSerialised takes for `commandLine`.
  static CStringW LockName(const CStringW& commandLine);
  // The extractor's command line for an archive and a folder (arguments with blanks quoted).
  CStringW CommandLine(const CStringW& archive, const CStringW& folder, const CStringW& password) const;

 private:
  static int TestMember(const std::wstring& path, const std::string& name, const mimeletter::RarHeaders& headers,
                        const mimeletter::RarMember& member, int mode, bool havePassword);

  std::mutex m_testLock;
  CStringW m_extractor;
  uint32_t m_waitSeconds;
  mimeletter::DecompBudget* m_pBudget = nullptr;
  int m_ResourceError = 0;
};
