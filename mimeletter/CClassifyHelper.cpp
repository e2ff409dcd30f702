// The classifier connection; see CClassifyHelper.h.
#include "mimeletter/CClassifyHelper.h"

#include "platform/com/BstrPtr.h"
#include "platform/com/ComApi.h"
#include "platform/com/Ole.h"

namespace {

// In-process server, in-process handler, local server and remote server.
constexpr DWORD kClassifierContext = 23;

// A pointer that is missing because the object lacks the interface is no failure.
bool Failed(HRESULT hr) { return FAILED(hr) && hr != E_NOINTERFACE; }

template <class T>
HRESULT Query(IUnknown* object, REFIID iid, amcom::ComPtr<T>& into) {
  return object->QueryInterface(iid, reinterpret_cast<void**>(into.Out()));
}

}  // namespace

CClassifyHelper::CClassifyHelper() {
  // Entered only when the thread could enter: leaving a model the thread entered otherwise would end it.
  const HRESULT hr = CoInitialize(nullptr);
  m_bComEntered = SUCCEEDED(hr);
}

CClassifyHelper::~CClassifyHelper() {
  m_pDetails.Reset();
  if (m_pClassify) m_pClassify->Uninitialize();
  Release();
  if (m_bComEntered) CoUninitialize();
}

BOOL CClassifyHelper::Connect() {
  if (m_bConnected) return TRUE;
  if (FAILED(Create())) {
    Release();
    return FALSE;
  }
  m_bConnected = TRUE;
  return TRUE;
}

HRESULT CClassifyHelper::Create() {
  amcom::ComPtr<IUnknown> unknown;
  HRESULT hr = CoCreateInstance(CLSID_HalskClassify, nullptr, kClassifierContext, IID_IUnknown,
                                reinterpret_cast<void**>(unknown.Out()));
  if (FAILED(hr)) return hr;
  if (FAILED(hr = OleRun(unknown.Get()))) return hr;
  if (Failed(hr = Query(unknown.Get(), IID_IHalskClassify, m_pClassify))) return hr;
  unknown.Reset();
  if (!m_pClassify) return E_POINTER;
  // S_FALSE: the classifier runs without its decomposition engine, which still classifies.
  if (FAILED(hr = m_pClassify->Initialize())) return hr;
  if (Failed(hr = Query(m_pClassify.Get(), IID_IFerrinClassifyFileTypeDetails, m_pDetails))) return hr;
  if (Failed(hr = Query(m_pClassify.Get(), IID_IamContentClassify, m_pContent))) return hr;
  return S_OK;
}

void CClassifyHelper::Release() {
  m_pDetails.Reset();
  m_pClassify.Reset();
  m_pContent.Reset();
}

BOOL CClassifyHelper::ClassifyContent(const wchar_t* file, const wchar_t* mimeType, BSTR* type) {
  Connect();
  if (!m_pContent) return FALSE;
  amcom::BstrPtr mime(mimeType != nullptr ? mimeType : L"");
  amcom::BstrPtr path(file != nullptr ? file : L"");
  return m_pContent->ClassifyContent(path.get(), mime.get(), type) == S_OK ? TRUE : FALSE;
}
