// What the connection guard asks of a DNS blacklist checker: is this IPv4 address listed, and by which
// zone. RBLProxy is the one implementation; tests put their own in its place.
#pragma once

#include <string>

class ReceiveServiceConfig;

class DNSBlackListCheckerInterface {
 public:
  enum RBLBlockState {
    RBL_NOT_LISTED = 0,
    RBL_REPUTATION_LISTED = 1,  // listed by the reputation service's zone
    RBL_BLACKLIST_LISTED = 2,   // listed by a DNS blacklist zone
  };

  virtual ~DNSBlackListCheckerInterface();
  // `zone` receives the listing zone when listed. Lookup errors answer RBL_NOT_LISTED.
  virtual RBLBlockState getBlockState(const std::wstring& ip, const std::wstring& peerName,
                                      std::wstring& zone) const = 0;
  // The configuration is not owned and must outlive its use.
  virtual void setConfig(const ReceiveServiceConfig* config) = 0;
  // Reloads the zones from the configuration.
  virtual void reset() = 0;
};
