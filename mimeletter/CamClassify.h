// What a text content agent asks the classifier: the type name of a file (given its MIME type as a fallback)
// and how it was found (the classifier's match bits). Empty when there is no classifier or it finds nothing.
#pragma once

#include <memory>

#include "platform/afx/CString.h"
#include "platform/win/WinTypes.h"

class CClassifyHelper;

class CamClassify {
 public:
  CamClassify();
  virtual ~CamClassify();
  CamClassify(const CamClassify&) = delete;
  CamClassify& operator=(const CamClassify&) = delete;

  // `*method` is set only when the classifier answers for its last classification.
  CStringW Classify(CStringW file, CStringW mimeType, DWORD* method);

 private:
  std::unique_ptr<CClassifyHelper> m_pHelper;
};
