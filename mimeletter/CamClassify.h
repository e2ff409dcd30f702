// What a text content agent asks the classifier: the type name of a file (given its MIME type as a fallback)
// and how it was found (the classifier's match bits). Empty when there is no classifier or it finds nothing.
// It asks through the connection its message shares among its parts when given one, else through its own,
// made on first use.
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

  // `*method` is set only when the classifier answers for its last classification. `shared`, when given, is the
  // connection to ask (the caller's message owns it).
  CStringW Classify(const CStringW& file, const CStringW& mimeType, DWORD* method, CClassifyHelper* shared = nullptr);

 private:
  std::unique_ptr<CClassifyHelper> m_pHelper;
};
