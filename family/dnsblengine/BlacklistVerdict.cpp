// Listing names, zone checks and the verdict over several zones.
#include "family/dnsblengine/BlacklistVerdict.h"

#include <arpa/inet.h>

#include "family/dnsblengine/IDNSBlackListEngine.h"

namespace dnsbl {

namespace {

// Room for "255.255.255.255." in front of the zone within a 253-character name.
constexpr size_t kMaxZoneLength = 253 - 16;

// Only ASCII letters, digits, '-' and '_' count as label characters, so any non-ASCII byte, such
// as the UTF-8 of 'é', makes a zone invalid.
bool IsLabelChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

enum class ZoneAnswer { NotListed, Listed, Error, TimedOut };

// NoSuchName and NoData mean not listed; an answered question counts as a listing only if one of
// its addresses parses as IPv4 with first octet 127.
ZoneAnswer Classify(const amdns::DnsQuestion& answer) {
  switch (answer.status) {
    case amdns::DnsAnswerStatus::NoSuchName:
    case amdns::DnsAnswerStatus::NoData:
      return ZoneAnswer::NotListed;
    case amdns::DnsAnswerStatus::TimedOut:
      return ZoneAnswer::TimedOut;
    case amdns::DnsAnswerStatus::ServerFailure:
      return ZoneAnswer::Error;
    case amdns::DnsAnswerStatus::Answered:
      break;
  }
  for (const std::string& text : answer.addresses) {
    in_addr value{};
    if (inet_pton(AF_INET, text.c_str(), &value) == 1 && (ntohl(value.s_addr) >> 24) == 127) {
      return ZoneAnswer::Listed;
    }
  }
  // A wildcard or a hijacking resolver, not a blacklist answer.
  return ZoneAnswer::Error;
}

}  // namespace

std::string ListingName(uint32_t address, const std::string& zone) {
  return std::to_string(address & 0xFF) + "." + std::to_string((address >> 8) & 0xFF) + "." +
         std::to_string((address >> 16) & 0xFF) + "." + std::to_string(address >> 24) + "." + zone;
}

bool IsValidZone(const std::string& zone) {
  std::string name = zone;
  // Only one trailing dot is dropped, so "bl.test.." keeps a final dot and fails at the end on its
  // empty last label.
  if (!name.empty() && name.back() == '.') name.pop_back();
  if (name.empty() || name.size() > kMaxZoneLength) return false;
  // label counts the characters of the current label; a dot met while it is 0 means a leading dot
  // or an empty label, as in "bl..test".
  size_t label = 0;
  for (char c : name) {
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
    } else if (!IsLabelChar(c) || ++label > 63) {
      return false;
    }
  }
  return label > 0;
}

// The first listing returns at once with its index; with no listing, a server error outranks a
// time-out, which outranks not listed.
int32_t Verdict(const std::vector<amdns::DnsQuestion>& answers, size_t& listedIndex) {
  bool timedOut = false;
  bool failed = false;
  for (size_t i = 0; i < answers.size(); ++i) {
    switch (Classify(answers[i])) {
      case ZoneAnswer::Listed:
        listedIndex = i;
        return DNSBL_LISTED;
      case ZoneAnswer::TimedOut:
        timedOut = true;
        break;
      case ZoneAnswer::Error:
        failed = true;
        break;
      case ZoneAnswer::NotListed:
        break;
    }
  }
  if (failed) return DNSBL_ERROR_SERVER;
  if (timedOut) return DNSBL_ERROR_TIMEOUT;
  return DNSBL_NOT_LISTED;
}

}  // namespace dnsbl
