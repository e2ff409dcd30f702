// A libspf2 DNS layer that asks one DNS server (the registry's, see amdns::DnsServerSettings) with the
// resolver library, so that SPF does not depend on /etc/resolv.conf. Internal to amsenderauth.
#pragma once

#include "family/amdns/DnsServerSettings.h"

struct SPF_dns_server_struct;

namespace amsenderauth {

// A new layer (freed with SPF_dns_free); null when it cannot be made.
SPF_dns_server_struct* NewResolverLayer(const amdns::DnsServerSettings& settings);

}  // namespace amsenderauth
