// How the answers for one address from several zones make one verdict.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "family/amdns/DnsQueryBatch.h"

namespace dnsbl {

// The question name "d.c.b.a.<zone>" of the IPv4 value a<<24 | b<<16 | c<<8 | d.
std::string ListingName(uint32_t address, const std::string& zone);

// Whether a zone name can be asked: dot-separated labels of letters, digits, '-' and '_', 1 to 63
// characters each, one trailing dot allowed, short enough to take an address in front.
bool IsValidZone(const std::string& zone);

// The verdict (DNSBL_* of IDNSBlackListEngine.h) for answers in zone order, and in `listedIndex` the
// index of the first listing zone (unchanged unless listed). A listing is an A record in
// 127.0.0.0/8; an answer with only other addresses is a server error.
int32_t Verdict(const std::vector<amdns::DnsQuestion>& answers, size_t& listedIndex);

}  // namespace dnsbl
