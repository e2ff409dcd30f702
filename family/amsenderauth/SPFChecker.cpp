// SPF checks over our RFC 7208 evaluator; see SPFChecker.h.
#include "family/amsenderauth/SPFChecker.h"

#include <algorithm>

#include "family/amsenderauth/SPFDnsCache.h"
#include "family/amsenderauth/SPFEvaluator.h"
#include "family/amsenderauth/SPFRequest.h"
#include "family/amsenderauth/SPFResolverSource.h"

namespace {

// The header comment of a result.
std::string Comment(const SPFVerdict& verdict, const SPFRequest& request) {
  // Only pass, fail, softfail, neutral and none get a sentence built from the sender domain and
  // client address; temperror and permerror fall to the evaluator's reason, such as "more than 10
  // DNS lookups", and so does any other result.
  const std::string& domain = request.senderDomain;
  switch (verdict.result) {
    case SPFSettings::RESULT_PASS:
      return "domain of " + domain + " designates " + request.ipText + " as permitted sender";
    case SPFSettings::RESULT_FAIL:
      return "domain of " + domain + " does not designate " + request.ipText + " as permitted sender";
    case SPFSettings::RESULT_SOFTFAIL:
      return "transitioning domain of " + domain + " does not designate " + request.ipText + " as permitted sender";
    case SPFSettings::RESULT_NEUTRAL:
      return request.ipText + " is neither permitted nor denied by domain of " + domain;
    case SPFSettings::RESULT_NONE: return "domain of " + domain + " does not provide an SPF record";
    default: return verdict.reason;
  }
}

// RFC 7208 section 9.1.
std::string ReceivedSPF(SPFSettings::Result result, const std::string& comment, const std::string& receivingHost,
                        const SPFRequest& request) {
  std::string line = std::string("Received-SPF: ") + SPFSettings::ResultName(result) + " (" + receivingHost + ": " +
                     comment + ") client-ip=" + request.ipText + "; envelope-from=" + request.sender + ";";
  // The helo= key is added only when a HELO name was given, so an empty name leaves no empty key
  // behind.
  if (!request.helo.empty()) line += " helo=" + request.helo + ";";
  return line;
}

}  // namespace

// The resolver sits behind the cache, so a name that later checks on this checker ask again is
// answered from memory until its DNS lifetime runs out.
SPFChecker::SPFChecker(const amdns::DnsServerSettings& dns, const std::string& receivingHost)
    : m_Dns(dns),
      m_ReceivingHost(receivingHost),
      m_pSource(std::make_unique<SPFDnsCache>(std::make_unique<SPFResolverSource>(dns))) {}

// A zone-built checker has no cache in front of its source and leaves m_Dns at its defaults.
SPFChecker::SPFChecker(const std::vector<SPFZoneRecord>& zone, const std::string& receivingHost)
    : m_ReceivingHost(receivingHost), m_pSource(std::make_unique<SPFZoneSource>(zone)) {}

SPFChecker::~SPFChecker() = default;

bool SPFChecker::IsReady() const { return m_pSource != nullptr; }

SPFCheckOutcome SPFChecker::Check(const std::string& ip, const std::string& helo, const std::string& sender) const {
  return Run(ip, helo, sender, false);
}

SPFCheckOutcome SPFChecker::CheckHelo(const std::string& ip, const std::string& helo) const {
  // The sender is emptied here and again in Run, so the request is built as it is for the null
  // sender.
  return Run(ip, helo, std::string(), true);
}

SPFCheckOutcome SPFChecker::Run(const std::string& ip, const std::string& helo, const std::string& sender,
                                bool heloOnly) const {
  SPFCheckOutcome outcome;
  SPFRequest request;
  // An address that SetAddress refuses gives "none" with no DNS query, and the outcome then has no
  // Received-SPF line, because the return comes before that line is built.
  if (!request.SetAddress(ip)) {
    outcome.result = SPFSettings::RESULT_NONE;
    outcome.comment = "no IP address to check";
    return outcome;
  }
  request.SetSender(heloOnly ? std::string() : sender, helo);
  request.receivingHost = m_ReceivingHost;
  // The deadline is fixed once, as now plus the time limit (20 s by default), and it bounds every
  // DNS query of this check, nested includes and redirects included.
  SPFEvaluator evaluator(*m_pSource, request, SPFDnsSource::Clock::now() + m_TimeLimit);
  const SPFVerdict verdict = evaluator.CheckHost(request.senderDomain);
  outcome.result = verdict.result;
  outcome.comment = Comment(verdict, request);
  // The domain's explanation is copied only for a fail; for every other result it stays empty.
  if (verdict.result == SPFSettings::RESULT_FAIL) outcome.explanation = verdict.explanation;
  outcome.receivedSPF = ReceivedSPF(outcome.result, outcome.comment, m_ReceivingHost, request);
  return outcome;
}
