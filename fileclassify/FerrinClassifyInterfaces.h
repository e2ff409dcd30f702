// The classifier's public COM contract: class identifiers, interface identifiers and the interfaces of
// CHalskClassify and its enumerators, in slot order (slots 0-2 IUnknown, 3-6 IDispatch on the dual ones).
// Callers create CLSID_HalskClassify by class identifier (platform/com), call Initialize once, classify, and
// call Uninitialize before the last Release. Strings handed out are new BSTRs the caller frees.
#pragma once

#include "family/unpackcore/IFileDecompEngine.h"
#include "platform/com/Bstr.h"
#include "platform/com/Dispatch.h"

DEFINE_GUID(CLSID_HalskClassify, 0x73574862, 0xAF2D, 0x11D4, 0x9A, 0x5C, 0x00, 0x06, 0x29, 0x89, 0xBF, 0x4C);
DEFINE_GUID(CLSID_EnumFileTypes, 0xC015B2A9, 0xEFF9, 0x11D4, 0x9A, 0x90, 0x00, 0x06, 0x29, 0x89, 0xBF, 0x4C);
DEFINE_GUID(CLSID_EnumDocumentDecompositionFileTypes, 0x1DCDC7D2, 0xC644, 0x4138, 0xB3, 0x8B, 0x24, 0xDA, 0x03, 0x2D,
            0xFD, 0x32);
DEFINE_GUID(LIBID_HalskClassify, 0x73574851, 0xAF2D, 0x11D4, 0x9A, 0x5C, 0x00, 0x06, 0x29, 0x89, 0xBF, 0x4C);

DEFINE_GUID(IID_IHalskClassify, 0x73574861, 0xAF2D, 0x11D4, 0x9A, 0x5C, 0x00, 0x06, 0x29, 0x89, 0xBF, 0x4C);
DEFINE_GUID(IID_IFerrinClassifyFileTypeDetails, 0x9B0358EB, 0x7FFE, 0x11D5, 0xB7, 0x9E, 0x00, 0x02, 0x55, 0x2A, 0x1C,
            0xD7);
DEFINE_GUID(IID_IFerrinClassifyToolTip, 0xAE407F29, 0xE2F5, 0x11D5, 0xB8, 0x14, 0x00, 0x02, 0x55, 0x2A, 0x1C, 0xD7);
DEFINE_GUID(IID_IamContentClassify, 0x16533CCC, 0xFF0B, 0x454B, 0x98, 0xEE, 0xC4, 0x80, 0x1D, 0xB7, 0xB9, 0x42);
DEFINE_GUID(IID_IEnumFileTypes, 0xC015B2A8, 0xEFF9, 0x11D4, 0x9A, 0x90, 0x00, 0x06, 0x29, 0x89, 0xBF, 0x4C);
DEFINE_GUID(IID_IEnumDocumentDecompositionFileTypes, 0xEDD0E943, 0x2708, 0x449C, 0x84, 0xF5, 0xF0, 0xEC, 0x70, 0x4E,
            0x9D, 0x72);

// How the last classification found its type (GetClassifyMethod).
enum ClassifyMethod : LONG {
  kClassifyNone = 0,
  kClassifyExtension = 1,
  kClassifyMagicNumber = 2,
  kClassifyClassId = 4,
  kClassifyContentLogic = 8,
  kClassifyMimeType = 16,
  kClassifyEngine = 32,
};

// Walks the table's group and type names in name order (without regard to case).
struct IEnumFileTypes : public IDispatch {
  // The next name, its description and kind (1 file type, 2 group); S_FALSE at the end.
  virtual HRESULT Next(BSTR* pbszName, BSTR* pbszDescription, LONG* pKind) = 0;
  virtual HRESULT Reset() = 0;
  // For a file type just returned by Next: its type group; S_FALSE otherwise.
  virtual HRESULT GetGroup(BSTR* pbszGroup) = 0;
  // For a file type just returned by Next: whether it has magic numbers, class IDs and logic objects (0 or 1)
  // and its extension list text; S_FALSE otherwise.
  virtual HRESULT GetDetails(LONG* pHasMagicNumbers, LONG* pHasClsids, LONG* pHasLogicObjects,
                             BSTR* pbszExtensions) = 0;

 protected:
  ~IEnumFileTypes() = default;
};

struct IEnumDocumentDecompositionFileTypes : public IDispatch {
  virtual HRESULT Next(BSTR* pbszName, BSTR* pbszDescription, LONG* pKind) = 0;
  virtual HRESULT Reset() = 0;
  // For a file type just returned by Next: its document-decomposition group; S_FALSE otherwise.
  virtual HRESULT GetGroup(BSTR* pbszGroup) = 0;

 protected:
  ~IEnumDocumentDecompositionFileTypes() = default;
};

struct IHalskClassify : public IDispatch {
  // bszType: an extension ("doc"), or a bracketed type or group name ("[word]", "[word\password]", "[images]").
  virtual HRESULT IsKindOf(BSTR bszType, BSTR bszFileName) = 0;
  virtual HRESULT GetFileTypeEnumerator(IEnumFileTypes** ppEnum) = 0;
  virtual HRESULT GetFileType(BSTR bszFileName, BSTR* pbszType) = 0;
  virtual HRESULT GetClassifyMethod(LONG* pMethod) = 0;
  virtual HRESULT GetDocumentDecompositionEnumerator(IEnumDocumentDecompositionFileTypes** ppEnum) = 0;
  // S_FALSE when the decomposition engine could not be created; the table is loaded either way.
  virtual HRESULT Initialize() = 0;
  virtual HRESULT Uninitialize() = 0;
  virtual HRESULT Reserved1() = 0;
  virtual HRESULT Reserved2() = 0;
  // The object's engine (null when none); it stays the object's.
  virtual HRESULT GetDecompositionEngine(IFileDecompEngine** ppEngine) = 0;

 protected:
  ~IHalskClassify() = default;
};

struct IFerrinClassifyFileTypeDetails : public IUnknown {
  virtual HRESULT GetTypeExtension(BSTR bszType, BSTR* pbszExtension) = 0;
  virtual HRESULT IsTypeInGroup(BSTR bszType, BSTR bszGroup) = 0;
  virtual HRESULT GetTypeDescription(BSTR bszType, BSTR* pbszDescription) = 0;
  virtual HRESULT IsTypeInDocumentDecompositionGroup(BSTR bszType, BSTR bszGroup) = 0;
  virtual HRESULT GetTypeGroup(BSTR bszType, BSTR* pbszGroup) = 0;
  virtual HRESULT GetTypeDocumentDecompositionGroup(BSTR bszType, BSTR* pbszGroup) = 0;

 protected:
  ~IFerrinClassifyFileTypeDetails() = default;
};

struct IFerrinClassifyToolTip : public IUnknown {
  virtual HRESULT GetToolTip(BSTR bszType, BSTR* pbszToolTip) = 0;

 protected:
  ~IFerrinClassifyToolTip() = default;
};

struct IamContentClassify : public IUnknown {
  // The file's type; when it has none, the type the MIME type (a whole Content-Type value will do) names.
  virtual HRESULT ClassifyContent(BSTR bszFileName, BSTR bszMimeType, BSTR* pbszType) = 0;

 protected:
  ~IamContentClassify() = default;
};
