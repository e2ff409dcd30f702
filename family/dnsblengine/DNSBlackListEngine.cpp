// The DNS blacklist engine: zones, settings and parallel bounded checks.
#include "family/dnsblengine/DNSBlackListEngine.h"

#include <arpa/nameser.h>

#include <algorithm>
#include <mutex>
#include <new>

#include "family/dnsblengine/BlacklistVerdict.h"
#include "platform/win/Utf8.h"

namespace {

// This is the form used as the question suffix and as the duplicate key: UTF-8, one trailing dot
// dropped, ASCII letters lowered, so "BL.Test." becomes "bl.test".
std::string QueryForm(const std::wstring& zone) {
  std::string text = amwin::ToUtf8(zone);
  if (!text.empty() && text.back() == '.') text.pop_back();
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return text;
}

}  // namespace

DNSBlackListEngine::DNSBlackListEngine() : m_settings(amdns::DnsServerSettings::FromRegistry()) {}

// The object starts with one reference; QueryInterface adds one on success and Release drops the
// starting one, so a failed lookup deletes the object and a good one leaves only the caller's
// reference.
HRESULT DNSBlackListEngine::Create(REFIID riid, void** ppv) {
  DNSBlackListEngine* engine = new (std::nothrow) DNSBlackListEngine();
  if (engine == nullptr) return E_OUTOFMEMORY;
  const HRESULT hr = engine->QueryInterface(riid, ppv);
  engine->Release();
  return hr;
}

HRESULT DNSBlackListEngine::QueryInterface(REFIID riid, void** ppvObject) {
  if (ppvObject == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDNSBlackListEngine) {
    *ppvObject = static_cast<IDNSBlackListEngine*>(this);
    AddRef();
    return S_OK;
  }
  *ppvObject = nullptr;
  return E_NOINTERFACE;
}

ULONG DNSBlackListEngine::AddRef() { return ++m_refs; }

ULONG DNSBlackListEngine::Release() {
  // The decremented count is kept in a local because the members are gone after delete this.
  const ULONG left = --m_refs;
  if (left == 0) delete this;
  return left;
}

HRESULT DNSBlackListEngine::Reset() {
  // Read outside the lock: the registry is a file and checks must not wait for it.
  const amdns::DnsServerSettings settings = amdns::DnsServerSettings::FromRegistry();
  std::unique_lock<std::shared_mutex> lock(m_lock);
  m_zones.clear();
  m_settings = settings;
  return S_OK;
}

HRESULT DNSBlackListEngine::AddServer(BSTR zone) {
  if (zone == nullptr) return E_INVALIDARG;
  const std::wstring text(zone, SysStringLen(zone));
  if (text.find(L'\0') != std::wstring::npos || !dnsbl::IsValidZone(amwin::ToUtf8(text))) return E_INVALIDARG;
  Zone entry{text, QueryForm(text)};
  std::unique_lock<std::shared_mutex> lock(m_lock);
  // Comparing query forms makes "BL.Test." a duplicate of "bl.test"; the text added first is the
  // one kept and reported.
  for (const Zone& known : m_zones) {
    if (known.query == entry.query) return S_FALSE;
  }
  m_zones.push_back(std::move(entry));
  return S_OK;
}

HRESULT DNSBlackListEngine::CheckAddress(ULONG address, BSTR* zone, LONG* status) {
  if (zone == nullptr || status == nullptr) return E_POINTER;
  *zone = nullptr;
  std::vector<Zone> zones;
  amdns::DnsServerSettings settings;
  {
    std::shared_lock<std::shared_mutex> lock(m_lock);
    zones = m_zones;
    settings = m_settings;
  }
  if (zones.empty()) {
    *status = DNSBL_NOT_LISTED;
    return S_OK;
  }
  std::vector<amdns::DnsQuestion> questions(zones.size());
  for (size_t i = 0; i < zones.size(); ++i) {
    questions[i].name = dnsbl::ListingName(address, zones[i].query);
    questions[i].type = ns_t_a;
  }
  // Answers are written into questions in place, in zone order, so the index Verdict reports picks
  // the matching entry of zones.
  amdns::RunDnsQuestions(settings, questions);
  size_t listed = 0;
  *status = dnsbl::Verdict(questions, listed);
  if (*status == DNSBL_LISTED) {
    const std::wstring& name = zones[listed].text;
    *zone = SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
    // This out-of-memory return comes after *status was already set to DNSBL_LISTED.
    if (*zone == nullptr) return E_OUTOFMEMORY;
  }
  return S_OK;
}
