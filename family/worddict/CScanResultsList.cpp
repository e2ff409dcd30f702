// The dictionary scan results; see CScanResultsList.h.
#include "family/worddict/CScanResultsList.h"

#include "platform/afx/CArchive.h"

// Schema number 1 names the layout that Serialize writes.
IMPLEMENT_SERIAL(CScanResultsList, CObject, 1)

CScanResultsList::CScanResultsList() = default;
CScanResultsList::~CScanResultsList() = default;

// Results are appended without merging, so the same word in the same part may appear more than
// once.
void CScanResultsList::AddResult(const void* part, const CString& word, int count) {
  m_results.push_back(Result{part, word, count, true});
}

// Matching is by pointer only. Results already invalid stay invalid, and nothing here makes them
// valid again.
void CScanResultsList::MarkAttachmentInvalid(const void* part) {
  for (Result& result : m_results) {
    if (result.part == part) result.valid = false;
  }
}

std::vector<CScanResultsList::Result> CScanResultsList::GetValidResults() const {
  std::vector<Result> valid;
  for (const Result& result : m_results) {
    if (result.valid) valid.push_back(result);
  }
  return valid;
}

void CScanResultsList::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << static_cast<DWORD>(m_results.size());
    // The count comes first, then each result's word, count and validity byte; the part pointer is
    // not written.
    for (const Result& result : m_results) ar << result.word << static_cast<LONG>(result.count) << static_cast<BYTE>(result.valid);
    return;
  }
  DWORD size = 0;
  ar >> size;
  std::vector<Result> loaded;
  for (DWORD i = 0; i < size; ++i) {
    // Loaded results have a null part, so only a call with a null part marks them invalid.
    Result result{nullptr, CString(), 0, false};
    LONG count = 0;
    BYTE valid = 0;
    ar >> result.word >> count >> valid;
    result.count = count;
    result.valid = valid != 0;
    loaded.push_back(result);
  }
  // The list is replaced only after every entry has been read, so if a read throws midway the old
  // list is kept.
  m_results = std::move(loaded);
}
