// check_host() of RFC 7208 (sections 4 to 6 and 8): the SPF verdict of one request for a domain, with the
// processing limits of section 4.6.4 (10 terms that ask DNS, 2 void answers, 10 MX hosts, 10 PTR names) and
// a deadline after which the check ends as a temperror. One object per check; not shared between threads.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "family/amsenderauth/EmailAuthenticationObjects.h"
#include "family/amsenderauth/SPFDnsSource.h"
#include "family/amsenderauth/SPFMacroExpander.h"
#include "family/amsenderauth/SPFRecordParser.h"
#include "family/amsenderauth/SPFRequest.h"

struct SPFVerdict {
  SPFSettings::Result result = SPFSettings::RESULT_NEUTRAL;
  std::string reason;       // why an error result came about; "mechanism" or "default" otherwise
  std::string explanation;  // the domain's explanation of a fail (exp modifier), when it gave one; <= 256 octets
};

class SPFEvaluator {
 public:
  using Clock = SPFDnsSource::Clock;
  static constexpr int kMaxLookups = 10;
  static constexpr int kMaxVoidLookups = 2;

  SPFEvaluator(const SPFDnsSource& dns, const SPFRequest& request, Clock::time_point deadline);

  SPFVerdict CheckHost(const std::string& domain);

 private:
  enum class Match { NO, YES, ERROR };  // ERROR: m_Error holds the verdict

  SPFVerdict CheckDomain(const std::string& domain);
  bool FindRecord(const std::string& domain, std::string& record, SPFVerdict& verdict);
  SPFVerdict Evaluate(const SPFRecord& record, const std::string& domain);
  Match Evaluates(const SPFMechanism& mechanism, const std::string& domain);
  Match Include(const SPFMechanism& mechanism, const std::string& domain);
  Match Addresses(const std::string& name, const SPFMechanism& mechanism, bool counted);
  Match Mx(const std::string& name, const SPFMechanism& mechanism);
  Match Ptr(const std::string& name);
  Match Exists(const std::string& name);
  SPFVerdict Redirect(const SPFRecord& record, const std::string& domain);
  std::string Explain(const SPFRecord& record, const std::string& domain);

  bool Target(const SPFMechanism& mechanism, const std::string& domain, std::string& name);
  bool CountLookup();
  bool CountVoid(bool isVoid);
  bool Ask(const std::string& name, SPFDnsSource::Type type, SPFDnsAnswer& answer);
  Match Fail(SPFSettings::Result result, std::string reason);
  bool InNetwork(const unsigned char* network, int length) const;
  const std::vector<std::string>& ValidatedNames();
  std::string ValidatedName(const std::string& domain);

  const SPFDnsSource& m_Dns;
  const SPFRequest& m_Request;
  const Clock::time_point m_Deadline;
  SPFMacroExpander m_Expander;
  int m_Lookups = 0;
  int m_VoidLookups = 0;
  SPFVerdict m_Error;
  std::optional<std::vector<std::string>> m_ValidatedNames;
  bool m_PtrVoid = false;  // the PTR lookup of the client gave a void answer
};
