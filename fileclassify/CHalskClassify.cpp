// The classifier object's methods.
#include "fileclassify/CHalskClassify.h"

#include <new>

#include "family/qelplatform/Tracer.h"
#include "fileclassify/CEnumDocumentDecompositionFileTypes.h"
#include "fileclassify/ClassifierTableCache.h"
#include "fileclassify/CEnumFileTypes.h"
#include "fileclassify/FileTypeTableLoader.h"
#include "fileclassify/NoCaseLess.h"
#include "fileclassify/TableWalk.h"
#include "fileclassify/unpackcoreHelper.h"
#include "platform/com/GsfInit.h"
#include "platform/com/ServerRegistration.h"

namespace {

// A null BSTR becomes an empty string. The length comes from SysStringLen, so embedded nulls are
// kept.
std::wstring TextOf(BSTR text) { return text != nullptr ? std::wstring(text, SysStringLen(text)) : std::wstring(); }

// For example, "word\password" gives "word". A name with no backslash comes back whole, because
// find returns npos.
std::wstring BaseName(const std::wstring& name) { return name.substr(0, name.find(L'\\')); }

// An empty string for the out parameter and S_FALSE.
HRESULT NothingFound(BSTR* out) {
  // If handing out the empty string fails, that error is returned instead of S_FALSE.
  const HRESULT hr = GiveText(std::wstring(), out);
  return FAILED(hr) ? hr : S_FALSE;
}

HRESULT TextOrNothing(const std::wstring& text, BSTR* out) {
  // An empty value, such as a type with no group, is reported as S_FALSE with an empty string
  // rather than S_OK.
  if (text.empty()) return NothingFound(out);
  return GiveText(text, out);
}

// libgsf's remarks on damaged compound files belong in the trace, not on the host's stderr.
void TraceGsfMessage(const char* domain, const char* message) { Tracer::TraceDump("%s: %s\n", domain, message); }

}  // namespace

// Every bracket is dropped wherever it stands, so both "[word]" and "wo[rd]" give "word".
std::wstring StripBrackets(BSTR text) {
  std::wstring name;
  for (wchar_t c : TextOf(text)) {
    if (c != L'[' && c != L']') name += c;
  }
  return name;
}

std::wstring MediaTypeOf(BSTR contentType) {
  const std::wstring value = TextOf(contentType);
  // For example, " Text/HTML ; charset=utf-8" is cut to " Text/HTML ", lowered to " text/html ",
  // then trimmed to "text/html".
  return TrimText(ToLowerText(value.substr(0, value.find(L';'))));
}

// m_classifier binds to *m_table, which works only because m_table is declared, and so
// constructed, first. The table starts out empty.
CHalskClassify::CHalskClassify() : m_table(std::make_shared<FileTypeTable>()), m_classifier(*m_table) {
  amcom::SetGsfMessageSink(&TraceGsfMessage);
}

CHalskClassify::~CHalskClassify() { unpackcoreHelper::Destroy(m_engine); }

HRESULT CHalskClassify::Make(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  // With nothrow, an allocation failure becomes E_OUTOFMEMORY instead of an exception. The object
  // starts with a count of 1, QueryInterface adds one, and Release drops the creation reference.
  // On success the caller holds the only reference; on failure the count reaches 0 and the object
  // is deleted.
  CHalskClassify* object = new (std::nothrow) CHalskClassify();
  if (object == nullptr) return E_OUTOFMEMORY;
  const HRESULT hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}

std::string CHalskClassify::UserFilePath() {
  // The module stays where it was loaded from: its path is resolved once (each classifier object asks).
  static const std::string path = [] {
    // The address of Make locates the module that holds this code.
    const std::string module = amcom::ModulePathOf(reinterpret_cast<const void*>(&CHalskClassify::Make));
    const size_t slash = module.find_last_of('/');
    // A module path with no slash gives "./UserFileTypes.txt". "/opt/x/lib.so" gives
    // "/opt/x/UserFileTypes.txt".
    return (slash == std::string::npos ? std::string(".") : module.substr(0, slash)) + "/UserFileTypes.txt";
  }();
  return path;
}

HRESULT CHalskClassify::QueryInterface(REFIID riid, void** ppvObject) {
  if (ppvObject == nullptr) return E_POINTER;
  // IUnknown and IDispatch are both answered through the IHalskClassify base, so they always yield
  // the same pointer.
  if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IHalskClassify) {
    *ppvObject = static_cast<IHalskClassify*>(this);
  } else if (riid == IID_IFerrinClassifyFileTypeDetails) {
    *ppvObject = static_cast<IFerrinClassifyFileTypeDetails*>(this);
  } else if (riid == IID_IFerrinClassifyToolTip) {
    *ppvObject = static_cast<IFerrinClassifyToolTip*>(this);
  } else if (riid == IID_IamContentClassify) {
    *ppvObject = static_cast<IamContentClassify*>(this);
  } else {
    *ppvObject = nullptr;
    return E_NOINTERFACE;
  }
  // A reference is added only on success; on failure *ppvObject is left null.
  AddRef();
  return S_OK;
}

ULONG CHalskClassify::Release() {
  const ULONG left = m_count.Drop();
  // The object deletes itself on the last release, so no member may be touched after that.
  if (left == 0) delete this;
  return left;
}

HRESULT CHalskClassify::Initialize() {
  try {
    // `had` tells whether this call created the engine, so IDs are registered only with a new
    // engine.
    IFileDecompEngine* const had = m_engine;
    if (m_engine == nullptr) m_engine = unpackcoreHelper::Create();
    // An engine that comes after the table learns the table's IDs as a first one would have.
    if (m_engine != nullptr && had == nullptr && m_tableLoaded) RegisterFileIds(*m_table, m_engine);
    m_classifier.SetEngine(m_engine);
    // Without the engine the table still types files: it is loaded either way, parsed once for the process, and
    // a new engine learns its IDs in the order the parse gave them.
    if (!m_tableLoaded) {
      const ClassifierTableCache::Table shared = ClassifierTableCache::Get(UserFilePath());
      m_table = shared.table;
      // The classifier is bound to the previous, empty table object, so it must be pointed at the
      // shared one.
      m_classifier.SetTable(*m_table);
      if (m_engine != nullptr) {
        // On a first load that has an engine, the engine learns each ID and common extension from
        // the cache's parse.
        for (const auto& [fileId, extension] : *shared.fileIds) {
          m_engine->RegisterCommonExtension(fileId, extension.c_str());
        }
      }
      m_tableLoaded = true;
    }
    // S_FALSE means no engine was created, even though the table is loaded and files can still be
    // typed. Any exception also gives S_FALSE, after a trace.
    return m_engine != nullptr ? S_OK : S_FALSE;
  } catch (...) {
    Tracer::TraceError(L"ERROR : Unhandled exception in CHalskClassify::Initialize()\n");
    return S_FALSE;
  }
}

HRESULT CHalskClassify::Uninitialize() {
  // The classifier lets go of the engine before it is destroyed, so it never holds a dangling
  // engine. The table stays loaded.
  m_classifier.SetEngine(nullptr);
  unpackcoreHelper::Destroy(m_engine);
  m_engine = nullptr;
  return S_OK;
}

HRESULT CHalskClassify::GetDecompositionEngine(IFileDecompEngine** ppEngine) {
  if (ppEngine == nullptr) return E_INVALIDARG;
  *ppEngine = m_engine;
  return S_OK;
}

HRESULT CHalskClassify::GetFileType(BSTR bszFileName, BSTR* pbszType) {
  if (pbszType == nullptr) {
    Tracer::TraceError(L"File Classification: type container is empty\n");
    return E_INVALIDARG;
  }
  *pbszType = nullptr;
  try {
    std::wstring type;
    const HRESULT hr = m_classifier.GetFileType(TextOf(bszFileName), type);
    // Any result other than S_OK, including S_FALSE for an unclassified file, is returned with
    // *pbszType left null.
    if (hr != S_OK) return hr;
    return GiveText(type, pbszType);
  } catch (...) {
    Tracer::TraceError(
        L"ERROR : Unhandled exception in CHalskClassify::GetFileType(BSTR bszFileName, BSTR* pbszType)\n");
    return S_FALSE;
  }
}

HRESULT CHalskClassify::IsKindOf(BSTR bszType, BSTR bszFileName) {
  try {
    return m_classifier.IsKindOf(TextOf(bszType), TextOf(bszFileName));
  } catch (...) {
    Tracer::TraceError(L"ERROR : Unhandled exception in CHalskClassify::IsKindOf(BSTR bszType, BSTR bszFileName)\n");
    return S_FALSE;
  }
}

HRESULT CHalskClassify::GetClassifyMethod(LONG* pMethod) {
  if (pMethod == nullptr) return E_INVALIDARG;
  *pMethod = m_classifier.GetMethod();
  return S_OK;
}

HRESULT CHalskClassify::GetFileTypeEnumerator(IEnumFileTypes** ppEnum) {
  if (ppEnum == nullptr) return E_INVALIDARG;
  // The enumerator shares ownership of the table, so it stays usable after this object is
  // released.
  return CEnumFileTypes::Make(m_table, IID_IEnumFileTypes, reinterpret_cast<void**>(ppEnum));
}

HRESULT CHalskClassify::GetDocumentDecompositionEnumerator(IEnumDocumentDecompositionFileTypes** ppEnum) {
  if (ppEnum == nullptr) return E_INVALIDARG;
  return CEnumDocumentDecompositionFileTypes::Make(m_table, IID_IEnumDocumentDecompositionFileTypes,
                                                   reinterpret_cast<void**>(ppEnum));
}

const CFileType* CHalskClassify::BaseType(BSTR bszType) const {
  // For example, "[word\password]" becomes "word\password", then "word", which is then looked up.
  return m_table->FindFileType(BaseName(StripBrackets(bszType)));
}

HRESULT CHalskClassify::GetTypeExtension(BSTR bszType, BSTR* pbszExtension) {
  if (pbszExtension == nullptr) return E_INVALIDARG;
  const CFileType* type = BaseType(bszType);
  if (type == nullptr) return NothingFound(pbszExtension);
  // The type's own common extension is preferred; otherwise the table is asked for one. An unknown
  // type, or no extension at all, gives S_FALSE with an empty string.
  return TextOrNothing(!type->commonExtension.empty() ? type->commonExtension : m_table->FindExtensionOf(type),
                       pbszExtension);
}

bool CHalskClassify::IsMember(BSTR bszType, BSTR bszGroup) const {
  const CTypeGroup* group = m_table->FindGroup(StripBrackets(bszGroup));
  // The group name is used whole, while the type is reduced to its base. So "word\password" is a
  // member wherever "word" is.
  return group != nullptr && group->HasMember(BaseName(StripBrackets(bszType)));
}

HRESULT CHalskClassify::IsTypeInGroup(BSTR bszType, BSTR bszGroup) {
  // Both group checks use the same lookup; only this one traces a hit.
  if (!IsMember(bszType, bszGroup)) return S_FALSE;
  Tracer::TraceLocation(L"File Classification: file type %s is in classification group %s\n",
                        StripBrackets(bszType).c_str(), StripBrackets(bszGroup).c_str());
  return S_OK;
}

HRESULT CHalskClassify::IsTypeInDocumentDecompositionGroup(BSTR bszType, BSTR bszGroup) {
  return IsMember(bszType, bszGroup) ? S_OK : S_FALSE;
}

HRESULT CHalskClassify::GetTypeDescription(BSTR bszType, BSTR* pbszDescription) {
  if (pbszDescription == nullptr) return E_INVALIDARG;
  // The full name is looked up without reducing it to a base, so groups and sub-types can have
  // descriptions. An unknown name gives S_FALSE with an empty string.
  const CFileClassification* entry = m_table->Find(StripBrackets(bszType));
  return TextOrNothing(entry != nullptr ? entry->GetDescription() : std::wstring(), pbszDescription);
}

HRESULT CHalskClassify::GetTypeGroup(BSTR bszType, BSTR* pbszGroup) {
  if (pbszGroup == nullptr) return E_INVALIDARG;
  const CFileType* type = BaseType(bszType);
  return TextOrNothing(type != nullptr ? type->groupName : std::wstring(), pbszGroup);
}

HRESULT CHalskClassify::GetTypeDocumentDecompositionGroup(BSTR bszType, BSTR* pbszGroup) {
  if (pbszGroup == nullptr) return E_INVALIDARG;
  const CFileType* type = BaseType(bszType);
  return TextOrNothing(type != nullptr ? type->decompositionGroupName : std::wstring(), pbszGroup);
}

HRESULT CHalskClassify::GetToolTip(BSTR bszType, BSTR* pbszToolTip) {
  if (pbszToolTip == nullptr) return E_INVALIDARG;
  *pbszToolTip = nullptr;
  // The lookup uses the full stripped name. An unknown type gives S_FALSE with null. A known type
  // with no tool tip gives S_OK with null, unlike the other getters, which return an empty string
  // and S_FALSE.
  const CFileType* type = m_table->FindFileType(StripBrackets(bszType));
  if (type == nullptr) return S_FALSE;
  if (type->toolTip.empty()) return S_OK;
  return GiveText(type->toolTip, pbszToolTip);
}

HRESULT CHalskClassify::ClassifyContent(BSTR bszFileName, BSTR bszMimeType, BSTR* pbszType) {
  // Content classification runs first. Only S_FALSE falls through to the MIME type; S_OK and
  // errors are returned as they are.
  const HRESULT hr = GetFileType(bszFileName, pbszType);
  if (hr != S_FALSE) return hr;
  const std::wstring mediaType = MediaTypeOf(bszMimeType);
  const size_t slash = mediaType.find(L'/');
  // The MIME type needs a nonempty part before the slash and at least two characters after it.
  // "text/html" passes (slash 4, size 9, 4 left). "a/b", "/x" and a value with no slash give
  // S_FALSE.
  if (slash == std::wstring::npos || slash == 0 || mediaType.size() - slash - 1 < 2) return S_FALSE;
  const CFileType* type = m_table->FindByMimeType(mediaType);
  if (type == nullptr) return S_FALSE;
  // The method is recorded so that GetClassifyMethod reports a MIME-type classification.
  m_classifier.SetMethod(kClassifyMimeType);
  return GiveText(type->GetName(), pbszType);
}
