// The arguments of one message as a value, for the message constructor that takes them together.
#pragma once

#include "platform/afx/CString.h"

class ILog;

class CMimeLetterData {
 public:
  // The enumerators carry explicit values, so a type kept or compared as a plain int reads 0 for
  // Normal and 1 for Nested.
  enum messageType { Normal = 0, Nested = 1 };

  CMimeLetterData(const CStringW& filePath, const CStringW& workDir, int threadId, ILog* log, int absorbDir,
                  const CStringW& outDir, messageType type);
  // The defaulted copy operations copy the ILog pointer itself, so a copy and its source refer to
  // one and the same log object.
  CMimeLetterData(const CMimeLetterData& other) = default;
  CMimeLetterData& operator=(const CMimeLetterData& other) = default;
  virtual ~CMimeLetterData();

  CStringW GetFilePath() const { return m_FilePath; }
  CStringW GetWorkDir() const { return m_WorkDir; }
  int GetThreadId() const { return m_ThreadId; }
  ILog* GetLogThread() const { return m_pLog; }
  // Returns the stored int as it is: any nonzero value passed to the constructor comes back
  // unchanged, not folded to 1.
  int AbsorbDir() const { return m_bAbsorbDir; }
  CStringW GetOutDir() const { return m_OutDir; }
  messageType GetType() const { return m_MessageType; }

 private:
  CStringW m_FilePath;
  CStringW m_WorkDir;
  ILog* m_pLog;
  int m_bAbsorbDir;
  CStringW m_OutDir;
  messageType m_MessageType;
  int m_ThreadId;
};
