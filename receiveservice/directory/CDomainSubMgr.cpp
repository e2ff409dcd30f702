// The domain substitution list.
#include "receiveservice/directory/CDomainSubMgr.h"

#include <exception>
#include <memory>

#include "family/qelregistry/ConfigConnection.h"
#include "family/propstore/DataManager.h"
#include "family/propstore/IDataStore.h"
#include "family/qelplatform/Tracer.h"
#include "receiveservice/base/ConfigHelpers.h"

// The enable switch starts at 0, so substitution stays off until LoadFrom reads it; the groups
// start empty.
CDomainSubMgr::CDomainSubMgr() : m_Groups(10), m_bEnabled(0), m_Substitutes(10) {}

CDomainSubMgr::~CDomainSubMgr() = default;

void CDomainSubMgr::Load() {
  try {
    auto dataManager = std::make_unique<DataManager>(false);
    std::wstring source = GetConfigConnectionString();
    // A configuration database that cannot be opened returns here, before LoadFrom, so the current
    // switch and groups stay in use.
    if (dataManager->LoadConfigData(source.c_str(), L"[ConfigData]", L"[ConfigDataMap]", 270) == 0) return;
    IDataStore* store = nullptr;
    // A missing "SMTPReceiver" store, or a null one, also leaves the current settings as they are.
    if (!dataManager->GetDataStore(L"SMTPReceiver", store) || store == nullptr) return;
    LoadFrom(store);
  } catch (const std::exception& e) {
    // A load that breaks off keeps what was read so far, as a failed database read would.
    Tracer::TraceError("CDomainSubMgr::Load broken off: %hs\n", e.what());
  } catch (...) {
    Tracer::TraceError("CDomainSubMgr::Load broken off by an unknown exception\n");
  }
}

void CDomainSubMgr::LoadFrom(IDataStore* store) {
  if (store == nullptr) return;
  std::lock_guard lock(m_Mutex);
  // The groups are replaced rather than merged, so loading the same configuration twice does not
  // duplicate them.
  m_Groups.RemoveAll();
  bool enabled = false;
  // The local starts false, so a switch that cannot be read leaves substitution off.
  ReadDataStoreBool(store, L"EnableDomainSubLookup", enabled, false);
  m_bEnabled = enabled ? 1 : 0;
  ReadDataStoreStringList(store, L"DomainSubList", m_Groups);
}

void CDomainSubMgr::GetSubstitutes(const std::wstring& address) {
  CString local, domain;
  CString text(address.c_str());
  int at = text.Find(L'@');
  if (at >= 0) {
    domain = text.Mid(at + 1);
    local = text.Left(at);
    domain.Trim();
    domain.MakeLower();
    local.Trim();
    local.MakeLower();
  }
  std::lock_guard lock(m_Mutex);
  for (POSITION pos = m_Groups.GetHeadPosition(); pos != nullptr;) {
    CString group = m_Groups.GetNext(pos);
    // The list is refilled for each group, so only the first group that holds the domain survives;
    // later groups are never read.
    m_Substitutes.RemoveAll();
    bool match = false;
    int start = 0;
    while (true) {
      int semi = group.Find(L';', start);
      CString piece = semi < 0 ? group.Mid(start) : group.Mid(start, semi - start);
      piece.Trim();
      piece.MakeLower();
      m_Substitutes.AddTail(local + L"@" + piece);
      if (piece == domain) match = true;
      if (semi < 0) break;
      start = semi + 1;
    }
    if (match) return;
  }
  // No group held the domain, so the list left over from the last group scanned is emptied.
  m_Substitutes.RemoveAll();
}
