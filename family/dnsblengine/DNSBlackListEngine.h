// The DNS blacklist engine object behind IDNSBlackListEngine: a zone list and the DNS settings,
// guarded by a reader/writer lock so that checks from many threads run side by side while Reset and
// AddServer change the list.
#pragma once

#include <atomic>
#include <shared_mutex>
#include <string>
#include <vector>

#include "family/amdns/DnsServerSettings.h"
#include "family/dnsblengine/IDNSBlackListEngine.h"

class DNSBlackListEngine : public IDNSBlackListEngine {
 public:
  // The creation function of the engine's class factory.
  static HRESULT Create(REFIID riid, void** ppv);

  HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT Reset() override;
  HRESULT AddServer(BSTR zone) override;
  HRESULT CheckAddress(ULONG address, BSTR* zone, LONG* status) override;

 private:
  struct Zone {
    std::wstring text;   // as added, reported back on a listing
    std::string query;   // lower-case, without the trailing dot
  };

  DNSBlackListEngine();
  virtual ~DNSBlackListEngine() = default;

  std::atomic<ULONG> m_refs{1};
  std::shared_mutex m_lock;
  std::vector<Zone> m_zones;
  amdns::DnsServerSettings m_settings;
};
