// The dictionary scan results of one message: which words were found in which part. The message model keeps
// the list in the message's property store ("DictionaryScanResults") and marks a part's results invalid when
// the part is removed from the message.
#pragma once

#include <vector>

#include "platform/afx/CObject.h"
#include "platform/afx/CString.h"

class CScanResultsList : public CObject {
  DECLARE_SERIAL(CScanResultsList)

 public:
  struct Result {
    const void* part;  // the part the word was found in (an IAttachment), only compared
    CString word;
    int count;
    bool valid;
  };

  CScanResultsList();
  ~CScanResultsList() override;

  void AddResult(const void* part, const CString& word, int count);
  // Every result of that part stops counting.
  void MarkAttachmentInvalid(const void* part);
  // The valid results, in the order they were added.
  std::vector<Result> GetValidResults() const;
  int GetCount() const { return static_cast<int>(m_results.size()); }

  // Words, counts and validity (parts are not stored: they live only in the process that scanned).
  void Serialize(CArchive& ar) override;

 private:
  std::vector<Result> m_results;
};
