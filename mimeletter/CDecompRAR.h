// The RAR decomposer of a message: recognises RAR archives among parts and has the extractor program unpack
// them into an extraction folder. The extractor runs as a child process in a process group of its own, waited
// for with a time limit, one run per command line at a time across every process of the installation.
#pragma once

#include <cstdint>

#include "platform/afx/CString.h"

class CDecompRAR {
 public:
  CDecompRAR();
  virtual ~CDecompRAR();
  CDecompRAR(const CDecompRAR&) = delete;
  CDecompRAR& operator=(const CDecompRAR&) = delete;

  // Runs `commandLine` under the named lock that its text names (waiting without limit for an earlier run of
  // the same line); result as RunProcessAndWait.
  static int32_t RunExtractorSerialised(const CStringW& commandLine);
  // Runs `commandLine` and returns its exit code; -1 when it could not be started. A run still going after
  // `waitSeconds` (never less than 10) is killed with everything it started and reaped before the return,
  // and the result is 259, the still-active code.
  static int32_t RunProcessAndWait(const CStringW& commandLine, uint32_t waitSeconds);
  // The name of the lock RunExtractorSerialised takes for `commandLine`.
  static CStringW LockName(const CStringW& commandLine);
};
