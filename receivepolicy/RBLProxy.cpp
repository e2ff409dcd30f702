// The DNS blacklist proxy; see RBLProxy.h.
#include "receivepolicy/RBLProxy.h"

#include <mutex>

#include "family/dnsblengine/IDNSBlackListEngine.h"
#include "family/qelplatform/Tracer.h"
#include "family/sysconfig/ConfigException.h"
#include "family/sysconfig/IPAddressRange.h"
#include "family/sysconfig/ReceiveServiceConfig.h"
#include "platform/com/BstrPtr.h"
#include "platform/com/ComApi.h"
#include "platform/com/ComError.h"
#include "receivepolicy/InboundGateLog.h"
#include "generated/InboundGate_messages.h"

using namespace inboundgate;

namespace {

// Takes the zone by value and drops at most one trailing dot, so "rep.example." becomes
// "rep.example", "a.." becomes "a." and an empty string stays empty.
std::wstring withoutTrailingDot(std::wstring zone) {
  if (!zone.empty() && zone.back() == L'.') zone.pop_back();
  return zone;
}

}  // namespace

// Deleter of m_engine: it releases the COM reference obtained from CoCreateInstance rather than
// deleting the object. unique_ptr does not call it while the pointer is null.
void RBLProxy::EngineRelease::operator()(IDNSBlackListEngine* engine) const { engine->Release(); }

// If creation fails, the constructor logs and returns with m_engine null. reset, addServer and
// getBlockState then return early, so no address is ever reported as listed.
RBLProxy::RBLProxy(const ReceiveServiceConfig* config) : m_config(config) {
  void* created = nullptr;
  const HRESULT hr =
      CoCreateInstance(CLSID_DNSBlackListEngine, nullptr, CLSCTX_INPROC_SERVER, IID_IDNSBlackListEngine, &created);
  if (FAILED(hr) || created == nullptr) {
    Tracer::TraceError(L"RBLProxy::RBLProxy() CoCreateInstance failed 0x%X", static_cast<unsigned>(hr));
    logPolicyMessage(MSG_BLACKLIST_START_FAILED);
    return;
  }
  // CoCreateInstance hands back a void*, so the pointer is cast to the interface and adopted. The
  // one reference it carries is released by EngineRelease.
  m_engine.reset(static_cast<IDNSBlackListEngine*>(created));
  Tracer::TraceLocation(L"Created ORBS Object successfully");
  logPolicyMessage(MSG_BLACKLIST_STARTED);
  // Loads the zones only after m_engine is set. Without that, reset would return at its
  // null-engine check.
  reset();
}

RBLProxy::~RBLProxy() = default;

// With account key "abc" and domain "rep.example" this gives "abc.rep.example". It reads m_config
// without a null check, so every caller tests m_config first.
std::wstring RBLProxy::reputationZone() const { return m_config->getMRVAccountKey() + L"." + m_config->getMRVURL(); }

// Only swaps the pointer under the write lock. The engine keeps its old zones until reset runs,
// and the configuration must outlive its use here.
void RBLProxy::setConfig(const ReceiveServiceConfig* config) {
  std::unique_lock<std::shared_mutex> lock(m_lock);
  m_config = config;
}

void RBLProxy::reset() {
  std::unique_lock<std::shared_mutex> lock(m_lock);
  if (!m_engine) return;
  // A failed engine Reset is logged, but the zones are still reloaded below.
  const HRESULT hr = m_engine->Reset();
  if (FAILED(hr)) {
    Tracer::TraceError(L"RBLProxy::reset Failed to reset ORBS object 0x%X %s", static_cast<unsigned>(hr),
                       _com_error(hr).ErrorMessage());
    logPolicyMessage(MSG_BLACKLIST_RESET_FAILED);
  }
  // Cleared before the configuration check, so a null configuration leaves the reputation service
  // reported as off.
  m_reputationActive = false;
  if (m_config == nullptr) return;
  // The flag is set whether or not the engine accepted the zone, because addServer reports failure
  // only to the logs.
  if (m_config->isAmbrelReputationEnabled()) {
    addServer(reputationZone());
    m_reputationActive = true;
  }
  // The blacklist zones only while DNS blacklisting is on: with it off but the reputation service on,
  // the zones would still refuse connections.
  if (!m_config->isDNSBlackListingEnabled()) return;
  for (const std::wstring& zone : m_config->getRBLServerList()) addServer(zone);
}

void RBLProxy::addServer(const std::wstring& zone) {
  if (!m_engine) return;
  // Starts as E_OUTOFMEMORY so that a bad_alloc thrown while building the BSTR goes through the
  // same failure report as an engine error.
  HRESULT hr = E_OUTOFMEMORY;
  try {
    const amcom::BstrPtr name(zone);
    hr = m_engine->AddServer(name.get());
  } catch (const std::bad_alloc&) {
    // hr stays E_OUTOFMEMORY and is reported below.
  }
  if (FAILED(hr)) {
    Tracer::TraceError(L"Failed to add blacklist server %s because of error 0x%X with message %s", zone.c_str(),
                       static_cast<unsigned>(hr), _com_error(hr).ErrorMessage());
    logPolicyMessage(MSG_BLACKLIST_ADD_SERVER_FAILED, zone.c_str());
    return;
  }
  logPolicyMessage(MSG_BLACKLIST_SERVER_ADDED, zone.c_str());
}

bool RBLProxy::isMRVActive() const {
  std::shared_lock<std::shared_mutex> lock(m_lock);
  return m_reputationActive;
}

// The zone out-parameter is written only for a listed verdict. In every other case it keeps what
// the caller passed in.
DNSBlackListCheckerInterface::RBLBlockState RBLProxy::getBlockState(const std::wstring& ip,
                                                                    const std::wstring& peerName,
                                                                    std::wstring& zone) const {
  std::shared_lock<std::shared_mutex> lock(m_lock);
  uint32_t address = 0;
  try {
    // Constructing the range throws ConfigException on unparsable text. That exception is caught
    // below and yields not listed.
    const IPAddressRange range(ip);
    // The engine checks IPv4 addresses only.
    if (range.isIPv6()) {
      Tracer::TraceLocation(L"RBLProxy::getBlockState skipping IPv6 address %s", ip.c_str());
      return RBL_NOT_LISTED;
    }
    address = range.getAddress();
  } catch (const ConfigException&) {
    Tracer::TraceError(L"Invalid IP address %s - mask is invalid!", ip.c_str());
    return RBL_NOT_LISTED;
  }
  // Checked after parsing, so a bad address is still traced when there is no engine.
  if (!m_engine) return RBL_NOT_LISTED;

  amcom::BstrPtr listedBy;
  LONG status = 0;
  const HRESULT hr = m_engine->CheckAddress(address, listedBy.out(), &status);
  if (FAILED(hr)) {
    Tracer::TraceError(L"RBLProxy::getBlockState - Error 0x%x %s", static_cast<unsigned>(hr),
                       _com_error(hr).ErrorMessage());
    // After a failed call the status is forced to 0, so the verdict below depends only on that
    // value and not on whatever the failed call left behind.
    status = 0;
  }
  Tracer::TraceLocation(L"RBLProxy::getBlockState Error code - 0x%X", static_cast<unsigned>(status));
  if (status == DNSBL_NOT_LISTED) {
    logPolicyMessage(MSG_BLACKLIST_OK, peerName.c_str(), ip.c_str());
    return RBL_NOT_LISTED;
  }
  // The engine names the zone that listed the address. The reputation zone is told apart from the
  // blacklists by comparing that name against reputationZone().
  if (status == DNSBL_LISTED) {
    zone = withoutTrailingDot(listedBy.str());
    // Both sides without their trailing dot: a configured "rep.example." names the same zone.
    return m_config != nullptr && zone == withoutTrailingDot(reputationZone()) ? RBL_REPUTATION_LISTED
                                                                               : RBL_BLACKLIST_LISTED;
  }
  // Any other status is logged as a lookup error but still returns not listed, so a failing lookup
  // never refuses the peer.
  logPolicyMessage(MSG_BLACKLIST_LOOKUP_ERROR, peerName.c_str(), ip.c_str());
  return RBL_NOT_LISTED;
}
