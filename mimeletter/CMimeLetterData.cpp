// The message's construction data; see CMimeLetterData.h.
#include "mimeletter/CMimeLetterData.h"

// Keeps each argument as given; CMimeLetter2's constructor later reads back the file path, work
// folder, log, absorb flag and thread id from these members.
CMimeLetterData::CMimeLetterData(const CStringW& filePath, const CStringW& workDir, int threadId, ILog* log,
                                 int absorbDir, const CStringW& outDir, messageType type)
    : m_FilePath(filePath),
      m_WorkDir(workDir),
      m_pLog(log),
      m_bAbsorbDir(absorbDir),
      m_OutDir(outDir),
      m_MessageType(type),
      m_ThreadId(threadId) {}

CMimeLetterData::~CMimeLetterData() = default;
