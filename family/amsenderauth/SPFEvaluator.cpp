// check_host() of RFC 7208; see SPFEvaluator.h.
#include "family/amsenderauth/SPFEvaluator.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// An MX answer with more hosts than this is a permerror before any host is asked; PTR names past
// the tenth are ignored, not an error.
constexpr size_t kMaxMxHosts = 10;
constexpr size_t kMaxPtrNames = 10;
// An explanation goes into a reply line, which holds 512 octets with everything else.
constexpr size_t kMaxExplanation = 256;
// The reason shared by every temperror that comes from the deadline passing.
constexpr const char* kTooLong = "the SPF check took too long";

// Matches only on a label boundary: "mail.example.com" ends with "example.com" because the octet
// before it is '.', "badexample.com" does not, and equal names match. The compare is
// case-sensitive, so callers lower both sides first.
bool EndsWithDomain(const std::string& name, const std::string& domain) {
  if (name.size() < domain.size()) return false;
  if (name.compare(name.size() - domain.size(), domain.size(), domain) != 0) return false;
  return name.size() == domain.size() || name[name.size() - domain.size() - 1] == '.';
}

std::string Lower(std::string text) {
  // The cast to unsigned char keeps tolower away from negative char values, for which its result
  // is undefined.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// A name DNS can be asked about: labels of 1 to 63 octets, 253 octets in all.
bool IsQueryable(const std::string& name) {
  // "a..b" fails on the empty label where end equals start, and so does a trailing dot, which is
  // why CheckHost strips one before this test.
  if (name.empty() || name.size() > 253) return false;
  size_t start = 0;
  while (true) {
    const size_t dot = name.find('.', start);
    const size_t end = dot == std::string::npos ? name.size() : dot;
    if (end == start || end - start > 63) return false;
    if (dot == std::string::npos) return true;
    start = dot + 1;
  }
}

std::string ReverseName(const SPFRequest& request) {
  static const char kHex[] = "0123456789abcdef";
  std::string name;
  if (!request.ipv6) {
    for (int i = 3; i >= 0; --i) name += std::to_string(request.address[i]) + ".";
    return name + "in-addr.arpa";
  }
  for (int i = 15; i >= 0; --i) {
    name += kHex[request.address[i] & 0xF];
    name += '.';
    name += kHex[request.address[i] >> 4];
    name += '.';
  }
  return name + "ip6.arpa";
}

// '+' and any other qualifier character give pass.
SPFSettings::Result ResultOf(char qualifier) {
  switch (qualifier) {
    case '-': return SPFSettings::RESULT_FAIL;
    case '~': return SPFSettings::RESULT_SOFTFAIL;
    case '?': return SPFSettings::RESULT_NEUTRAL;
    default: return SPFSettings::RESULT_PASS;
  }
}

SPFVerdict Verdict(SPFSettings::Result result, std::string reason) {
  SPFVerdict verdict;
  verdict.result = result;
  verdict.reason = std::move(reason);
  return verdict;
}

}  // namespace

// The expander gets ValidatedName as its "p" macro callback, so the PTR lookups only happen when a
// record uses that macro. The lambda holds this, and m_Request is a reference, so the request must
// outlive the evaluator.
SPFEvaluator::SPFEvaluator(const SPFDnsSource& dns, const SPFRequest& request, Clock::time_point deadline)
    : m_Dns(dns),
      m_Request(request),
      m_Deadline(deadline),
      m_Expander(request, [this](const std::string& domain) { return ValidatedName(domain); }, deadline) {}

// "Example.COM." becomes "example.com" before the name test.
SPFVerdict SPFEvaluator::CheckHost(const std::string& domain) {
  std::string name = Lower(domain);
  if (!name.empty() && name.back() == '.') name.pop_back();
  return CheckDomain(name);
}

// Section 4.3 to 4.7 for one domain (the start, an include or a redirect).
SPFVerdict SPFEvaluator::CheckDomain(const std::string& domain) {
  // An empty or single-label name such as "localhost" is "none" without any query.
  if (!IsQueryable(domain) || domain.find('.') == std::string::npos) {
    return Verdict(SPFSettings::RESULT_NONE, "no valid domain to check");
  }
  std::string text;
  SPFVerdict verdict;
  if (!FindRecord(domain, text, verdict)) return verdict;
  SPFRecord record;
  std::string error;
  if (!SPFRecordParser::Parse(text, record, error)) {
    return Verdict(SPFSettings::RESULT_PERMERROR, "the SPF record of " + domain + " is not valid: " + error);
  }
  return Evaluate(record, domain);
}

// The one SPF record among the domain's TXT records (section 4.5).
bool SPFEvaluator::FindRecord(const std::string& domain, std::string& record, SPFVerdict& verdict) {
  SPFDnsAnswer answer;
  // A failed lookup or a passed deadline leaves its temperror in m_Error, which becomes the
  // verdict.
  if (!Ask(domain, SPFDnsSource::TYPE_TXT, answer)) {
    verdict = m_Error;
    return false;
  }
  // Every TXT record that looks like SPF is counted, so two of them give a permerror even when
  // their texts are the same; a NoData or NXDOMAIN answer has no records and gives none.
  int found = 0;
  for (const std::string& text : answer.records) {
    if (!SPFRecordParser::IsSPFRecord(text)) continue;
    record = text;
    ++found;
  }
  if (found == 1) return true;
  verdict = found == 0 ? Verdict(SPFSettings::RESULT_NONE, "no SPF record at " + domain)
                       : Verdict(SPFSettings::RESULT_PERMERROR, domain + " has more than one SPF record");
  return false;
}

SPFVerdict SPFEvaluator::Evaluate(const SPFRecord& record, const std::string& domain) {
  // Mechanisms run in record order and the first match decides. The deadline test comes after each
  // term is evaluated, so a match found after the deadline still ends as a temperror.
  for (const SPFMechanism& mechanism : record.mechanisms) {
    const Match match = Evaluates(mechanism, domain);
    if (match == Match::ERROR) return m_Error;
    if (Clock::now() > m_Deadline) return Verdict(SPFSettings::RESULT_TEMPERROR, kTooLong);
    if (match == Match::NO) continue;
    SPFVerdict verdict = Verdict(ResultOf(mechanism.qualifier), "mechanism");
    // An explanation is asked only for a fail when the record has an exp modifier; an empty result
    // from Explain leaves the field empty.
    if (verdict.result == SPFSettings::RESULT_FAIL && record.hasExplanation) {
      verdict.explanation = Explain(record, domain);
    }
    return verdict;
  }
  // The redirect is followed only when no mechanism matched, so a record with "all" never reaches
  // it.
  if (record.hasRedirect) return Redirect(record, domain);
  return Verdict(SPFSettings::RESULT_NEUTRAL, "default");
}

SPFEvaluator::Match SPFEvaluator::Evaluates(const SPFMechanism& mechanism, const std::string& domain) {
  switch (mechanism.type) {
    case SPFMechanism::ALL: return Match::YES;
    case SPFMechanism::IP4:
      return !m_Request.ipv6 && InNetwork(mechanism.network, mechanism.cidr4) ? Match::YES : Match::NO;
    case SPFMechanism::IP6:
      return m_Request.ipv6 && InNetwork(mechanism.network, mechanism.cidr6) ? Match::YES : Match::NO;
    case SPFMechanism::INCLUDE: return Include(mechanism, domain);
    default: break;
  }
  // a, mx, ptr and exists each count one lookup before anything else, so the eleventh of them is a
  // permerror; all, ip4 and ip6 count nothing, and include counts in Include.
  if (!CountLookup()) return Match::ERROR;
  std::string name;
  if (!Target(mechanism, domain, name)) return Match::ERROR;
  // A name no query can be made for matches nothing.
  if (!IsQueryable(name)) return Match::NO;
  switch (mechanism.type) {
    case SPFMechanism::A: return Addresses(name, mechanism, true);
    case SPFMechanism::MX: return Mx(name, mechanism);
    case SPFMechanism::PTR: return Ptr(name);
    default: return Exists(name);
  }
}

// Section 5.2: only a pass of the included domain matches; its errors, and a domain without a record, end
// the check.
SPFEvaluator::Match SPFEvaluator::Include(const SPFMechanism& mechanism, const std::string& domain) {
  if (!CountLookup()) return Match::ERROR;
  std::string name;
  if (!Target(mechanism, domain, name)) return Match::ERROR;
  // The nested check shares m_Lookups and m_VoidLookups, so terms of included records count
  // against the same limits. An included fail or softfail only means no match: an included "-all"
  // does not make the outer record fail.
  const SPFVerdict verdict = CheckDomain(name);
  switch (verdict.result) {
    case SPFSettings::RESULT_PASS: return Match::YES;
    case SPFSettings::RESULT_FAIL:
    case SPFSettings::RESULT_SOFTFAIL:
    case SPFSettings::RESULT_NEUTRAL: return Match::NO;
    case SPFSettings::RESULT_NONE:
      return Fail(SPFSettings::RESULT_PERMERROR, "included domain " + name + " has no SPF record");
    // A temperror or permerror of the included domain becomes this check's verdict unchanged.
    default: m_Error = verdict; return Match::ERROR;
  }
}

// The "a" mechanism, and one MX host of "mx": the client's address among the name's A (or AAAA) records.
SPFEvaluator::Match SPFEvaluator::Addresses(const std::string& name, const SPFMechanism& mechanism, bool counted) {
  SPFDnsAnswer answer;
  // Only the client's address family is asked: AAAA for an IPv6 client, A otherwise.
  if (!Ask(name, m_Request.ipv6 ? SPFDnsSource::TYPE_AAAA : SPFDnsSource::TYPE_A, answer)) return Match::ERROR;
  // The lookups of MX hosts pass counted as false, so only the mx term's own lookup counts toward
  // the void limit.
  if (counted && !CountVoid(answer.status != SPFDnsStatus::Answered)) return Match::ERROR;
  const int length = m_Request.ipv6 ? mechanism.cidr6 : mechanism.cidr4;
  for (const std::string& address : answer.records) {
    if (address.size() != m_Request.AddressBytes()) continue;
    if (InNetwork(reinterpret_cast<const unsigned char*>(address.data()), length)) return Match::YES;
  }
  return Match::NO;
}

SPFEvaluator::Match SPFEvaluator::Mx(const std::string& name, const SPFMechanism& mechanism) {
  SPFDnsAnswer answer;
  if (!Ask(name, SPFDnsSource::TYPE_MX, answer)) return Match::ERROR;
  if (!CountVoid(answer.status != SPFDnsStatus::Answered)) return Match::ERROR;
  if (answer.records.size() > kMaxMxHosts) {
    return Fail(SPFSettings::RESULT_PERMERROR, name + " has more than 10 MX hosts");
  }
  for (const std::string& host : answer.records) {
    if (!IsQueryable(host)) continue;
    // A DNS error on any host ends the whole check, and a YES ends the loop at once.
    const Match match = Addresses(host, mechanism, false);
    if (match != Match::NO) return match;
  }
  return Match::NO;
}

// Section 5.5: a validated name of the client that is the target or below it.
SPFEvaluator::Match SPFEvaluator::Ptr(const std::string& name) {
  // ValidatedNames runs first so that m_PtrVoid is set before it is counted.
  const std::vector<std::string>& names = ValidatedNames();
  // Each ptr term that meets a void answer counts, though the answer is asked once.
  if (!CountVoid(m_PtrVoid)) return Match::ERROR;
  const std::string target = Lower(name);
  for (const std::string& validated : names) {
    if (EndsWithDomain(validated, target)) return Match::YES;
  }
  return Match::NO;
}

SPFEvaluator::Match SPFEvaluator::Exists(const std::string& name) {
  SPFDnsAnswer answer;
  // Exists always asks for A records, even for an IPv6 client.
  if (!Ask(name, SPFDnsSource::TYPE_A, answer)) return Match::ERROR;
  if (!CountVoid(answer.status != SPFDnsStatus::Answered)) return Match::ERROR;
  return answer.status == SPFDnsStatus::Answered ? Match::YES : Match::NO;
}

// Section 6.1: the redirected domain's verdict; one without a record is a permerror.
SPFVerdict SPFEvaluator::Redirect(const SPFRecord& record, const std::string& domain) {
  if (!CountLookup()) return m_Error;
  std::string name;
  if (!m_Expander.ExpandDomain(record.redirect, domain, name)) {
    // A failed expansion is a temperror when the deadline has passed, otherwise a bad macro.
    if (Clock::now() > m_Deadline) return Verdict(SPFSettings::RESULT_TEMPERROR, kTooLong);
    return Verdict(SPFSettings::RESULT_PERMERROR, "bad macro in redirect");
  }
  // The redirected domain's verdict replaces this one whole, a fail with that domain's explanation
  // included.
  SPFVerdict verdict = CheckDomain(Lower(name));
  if (verdict.result == SPFSettings::RESULT_NONE) {
    return Verdict(SPFSettings::RESULT_PERMERROR, "redirect to " + name + " finds no SPF record");
  }
  return verdict;
}

// Section 6.2: the text of the exp domain's one TXT record, expanded and cut to kMaxExplanation octets; empty on
// any trouble.
std::string SPFEvaluator::Explain(const SPFRecord& record, const std::string& domain) {
  std::string name;
  // The exp lookup goes around Ask and the counters: it counts toward no limit, and a failed or
  // odd answer gives an empty text, not an error.
  if (!m_Expander.ExpandDomain(record.explanation, domain, name) || !IsQueryable(name)) return std::string();
  SPFDnsAnswer answer;
  if (Clock::now() > m_Deadline) return std::string();
  answer = m_Dns.Lookup(Lower(name), SPFDnsSource::TYPE_TXT, m_Deadline);
  if (answer.status != SPFDnsStatus::Answered || answer.records.size() != 1) return std::string();
  std::string text;
  if (!m_Expander.Expand(answer.records.front(), domain, SPFMacroExpander::EXPLANATION, text, kMaxExplanation)) {
    return std::string();
  }
  return text;
}

bool SPFEvaluator::Target(const SPFMechanism& mechanism, const std::string& domain, std::string& name) {
  // An empty domain-spec means the current domain, which is already lower case.
  if (mechanism.domainSpec.empty()) {
    name = domain;
    return true;
  }
  if (m_Expander.ExpandDomain(mechanism.domainSpec, domain, name)) {
    name = Lower(name);
    return true;
  }
  if (Clock::now() > m_Deadline) {
    Fail(SPFSettings::RESULT_TEMPERROR, kTooLong);
  } else {
    Fail(SPFSettings::RESULT_PERMERROR, "bad macro in '" + mechanism.domainSpec.substr(0, 64) + "'");
  }
  return false;
}

bool SPFEvaluator::CountLookup() {
  // The counter rises before the test, so the eleventh term is counted and then refused.
  if (++m_Lookups <= kMaxLookups) return true;
  Fail(SPFSettings::RESULT_PERMERROR, "more than 10 DNS lookups");
  return false;
}

bool SPFEvaluator::CountVoid(bool isVoid) {
  // Only NoData and NXDOMAIN answers count as void; the third one is a permerror.
  if (!isVoid) return true;
  if (++m_VoidLookups <= kMaxVoidLookups) return true;
  Fail(SPFSettings::RESULT_PERMERROR, "more than 2 void DNS lookups");
  return false;
}

// Asks DNS; a failure or time-out ends the check as a temperror (section 5).
bool SPFEvaluator::Ask(const std::string& name, SPFDnsSource::Type type, SPFDnsAnswer& answer) {
  // The deadline is tested before each query and also handed to the source, which fails a query
  // that outlasts it.
  if (Clock::now() > m_Deadline) {
    Fail(SPFSettings::RESULT_TEMPERROR, kTooLong);
    return false;
  }
  answer = m_Dns.Lookup(name, type, m_Deadline);
  if (answer.status != SPFDnsStatus::Failed) return true;
  Fail(SPFSettings::RESULT_TEMPERROR, "DNS lookup of " + name + " failed");
  return false;
}

// Each call overwrites m_Error, so the latest failure is what the check reports.
SPFEvaluator::Match SPFEvaluator::Fail(SPFSettings::Result result, std::string reason) {
  m_Error = Verdict(result, std::move(reason));
  return Match::ERROR;
}

bool SPFEvaluator::InNetwork(const unsigned char* network, int length) const {
  const int whole = length / 8;
  if (std::memcmp(network, m_Request.address, static_cast<size_t>(whole)) != 0) return false;
  const int rest = length % 8;
  if (rest == 0) return true;
  const unsigned char mask = static_cast<unsigned char>(0xFF << (8 - rest));
  return (network[whole] & mask) == (m_Request.address[whole] & mask);
}

// The client's PTR names (the first 10) whose addresses include the client; asked once per check. A failed
// or void PTR lookup gives none.
const std::vector<std::string>& SPFEvaluator::ValidatedNames() {
  // The vector is emplaced before any query, so a PTR lookup that failed or ran out of time is not
  // asked again; in the deadline case m_PtrVoid stays false.
  if (m_ValidatedNames) return *m_ValidatedNames;
  m_ValidatedNames.emplace();
  if (Clock::now() > m_Deadline) return *m_ValidatedNames;
  const SPFDnsAnswer names = m_Dns.Lookup(ReverseName(m_Request), SPFDnsSource::TYPE_PTR, m_Deadline);
  m_PtrVoid = names.status == SPFDnsStatus::NoData || names.status == SPFDnsStatus::NoSuchName;
  if (names.status != SPFDnsStatus::Answered) return *m_ValidatedNames;
  const SPFDnsSource::Type type = m_Request.ipv6 ? SPFDnsSource::TYPE_AAAA : SPFDnsSource::TYPE_A;
  for (size_t i = 0; i < names.records.size() && i < kMaxPtrNames; ++i) {
    const std::string name = Lower(names.records[i]);
    // Names are skipped rather than the loop ended; these address lookups count toward no limit,
    // and the answer status is not checked, only records equal to the client's bytes.
    if (!IsQueryable(name) || Clock::now() > m_Deadline) continue;
    const SPFDnsAnswer addresses = m_Dns.Lookup(name, type, m_Deadline);
    for (const std::string& address : addresses.records) {
      if (address.size() == m_Request.AddressBytes() &&
          std::memcmp(address.data(), m_Request.address, address.size()) == 0) {
        m_ValidatedNames->push_back(name);
        break;
      }
    }
  }
  return *m_ValidatedNames;
}

// The "p" macro (section 7.3): the validated name equal to the domain, else one below it, else any.
std::string SPFEvaluator::ValidatedName(const std::string& domain) {
  // With validated names "a.example.net" and "mail.example.com" and domain "example.com", no name
  // is equal, so the second loop returns "mail.example.com".
  const std::vector<std::string>& names = ValidatedNames();
  const std::string target = Lower(domain);
  for (const std::string& name : names) {
    if (name == target) return name;
  }
  for (const std::string& name : names) {
    if (EndsWithDomain(name, target)) return name;
  }
  return names.empty() ? std::string("unknown") : names.front();
}
