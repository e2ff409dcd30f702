// The process's DNS blacklist checker: loads the configured blacklist zones (and the reputation service's
// zone) into the DNS blacklist engine, an in-process COM object created by class identifier, and reads
// its verdicts. Lookups run on many threads under the read lock; setConfig and reset take the write lock.
// Lookup errors never block a connection. Without an engine (creation failed) nothing is listed.
#pragma once

#include <memory>
#include <shared_mutex>
#include <string>

#include "receivepolicy/DNSBlackListCheckerInterface.h"

struct IDNSBlackListEngine;

class RBLProxy : public DNSBlackListCheckerInterface {
 public:
  // COM must be entered on the calling thread. The configuration is not owned.
  explicit RBLProxy(const ReceiveServiceConfig* config);
  ~RBLProxy() override;
  RBLProxy(const RBLProxy&) = delete;
  RBLProxy& operator=(const RBLProxy&) = delete;

  RBLBlockState getBlockState(const std::wstring& ip, const std::wstring& peerName, std::wstring& zone) const override;
  // Replaces the configuration; the zones stay until reset.
  void setConfig(const ReceiveServiceConfig* config) override;
  // Reloads the engine's zones from the configuration.
  void reset() override;
  // Whether the reputation service's zone is loaded.
  bool isMRVActive() const;
  bool hasEngine() const { return m_engine != nullptr; }

 protected:
  // Adds one zone; the caller holds the write lock.
  void addServer(const std::wstring& zone);

 private:
  struct EngineRelease {
    void operator()(IDNSBlackListEngine* engine) const;
  };

  // The account key, ".", and the reputation service's domain.
  std::wstring reputationZone() const;

  const ReceiveServiceConfig* m_config;
  std::unique_ptr<IDNSBlackListEngine, EngineRelease> m_engine;
  bool m_reputationActive = false;
  mutable std::shared_mutex m_lock;
};
