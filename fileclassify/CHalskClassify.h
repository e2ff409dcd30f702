// The classifier object: classifies files against its file-type table and describes the table's types, through
// IHalskClassify, IFerrinClassifyFileTypeDetails, IFerrinClassifyToolTip and IamContentClassify. Apartment
// threaded: one object serves one thread. No exception leaves a method.
#pragma once

#include <memory>
#include <string>

#include "fileclassify/ComObjectCount.h"
#include "fileclassify/FerrinClassifyInterfaces.h"
#include "fileclassify/FileClassifier.h"
#include "fileclassify/FileTypeTable.h"

class CHalskClassify final : public amcom::AutomationOff<IHalskClassify>,
                             public IFerrinClassifyFileTypeDetails,
                             public IFerrinClassifyToolTip,
                             public IamContentClassify {
 public:
  // A new object (count 1) answering `riid` into *ppv; the class factory's creation function.
  static HRESULT Make(REFIID riid, void** ppv);
  // The user file that Initialize reads: UserFileTypes.txt beside the classifier module.
  static std::string UserFilePath();

  HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG AddRef() override { return m_count.Add(); }
  ULONG Release() override;

  HRESULT IsKindOf(BSTR bszType, BSTR bszFileName) override;
  HRESULT GetFileTypeEnumerator(IEnumFileTypes** ppEnum) override;
  HRESULT GetFileType(BSTR bszFileName, BSTR* pbszType) override;
  HRESULT GetClassifyMethod(LONG* pMethod) override;
  HRESULT GetDocumentDecompositionEnumerator(IEnumDocumentDecompositionFileTypes** ppEnum) override;
  HRESULT Initialize() override;
  HRESULT Uninitialize() override;
  HRESULT Reserved1() override { return S_OK; }
  HRESULT Reserved2() override { return S_OK; }
  HRESULT GetDecompositionEngine(IFileDecompEngine** ppEngine) override;

  HRESULT GetTypeExtension(BSTR bszType, BSTR* pbszExtension) override;
  HRESULT IsTypeInGroup(BSTR bszType, BSTR bszGroup) override;
  HRESULT GetTypeDescription(BSTR bszType, BSTR* pbszDescription) override;
  HRESULT IsTypeInDocumentDecompositionGroup(BSTR bszType, BSTR bszGroup) override;
  HRESULT GetTypeGroup(BSTR bszType, BSTR* pbszGroup) override;
  HRESULT GetTypeDocumentDecompositionGroup(BSTR bszType, BSTR* pbszGroup) override;

  HRESULT GetToolTip(BSTR bszType, BSTR* pbszToolTip) override;

  HRESULT ClassifyContent(BSTR bszFileName, BSTR bszMimeType, BSTR* pbszType) override;

 private:
  CHalskClassify();
  ~CHalskClassify();

  // The file type a (possibly bracketed, possibly sub-typed) name names by its part before a backslash.
  const CFileType* BaseType(BSTR bszType) const;
  bool IsMember(BSTR bszType, BSTR bszGroup) const;

  ComObjectCount m_count;
  std::shared_ptr<const FileTypeTable> m_table;  // empty until Initialize, then the process's table
  FileClassifier m_classifier;
  IFileDecompEngine* m_engine = nullptr;
  bool m_tableLoaded = false;
};

// A type or group name as callers give it: square brackets removed.
std::wstring StripBrackets(BSTR text);
// The MIME type a Content-Type value names: lower case, cut at the first ';', trimmed.
std::wstring MediaTypeOf(BSTR contentType);
