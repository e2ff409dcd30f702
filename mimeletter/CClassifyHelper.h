// The message model's connection to the file-type classifier: enters COM on the constructing thread, creates
// the classifier by its class identifier on first use (never linking it), keeps its interfaces while it lives,
// and uninitialises and releases it at the end. A failed connection leaves it unconnected; the next call tries
// again from the start. No COM failure leaves it.
#pragma once

#include "fileclassify/FerrinClassifyInterfaces.h"
#include "platform/afx/CObject.h"
#include "platform/com/ComPtr.h"

class CClassifyHelper : public CObject {
 public:
  CClassifyHelper();
  ~CClassifyHelper() override;
  CClassifyHelper(const CClassifyHelper&) = delete;
  CClassifyHelper& operator=(const CClassifyHelper&) = delete;

  // TRUE when connected (already, or now).
  BOOL Connect();
  // Connects, then classifies; TRUE only when the classifier answered S_OK (`*type` is then its new string).
  BOOL ClassifyContent(const wchar_t* file, const wchar_t* mimeType, BSTR* type);
  // The main interface, null until a connection got it.
  IHalskClassify* GetClassifier() const { return m_pClassify.Get(); }

 private:
  HRESULT Create();
  void Release();

  amcom::ComPtr<IHalskClassify> m_pClassify;
  amcom::ComPtr<IFerrinClassifyFileTypeDetails> m_pDetails;
  amcom::ComPtr<IamContentClassify> m_pContent;
  BOOL m_bConnected = FALSE;
  bool m_bComEntered = false;
};
