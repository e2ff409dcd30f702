// Fuzzes the SPF record parser and macro expander, and the evaluator over them: any bytes as a record served
// for the checked domain. Every well-formed domain-spec must expand, to at most 253 octets; nothing may crash
// or loop.
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "family/amsenderauth/SPFEvaluator.h"
#include "family/amsenderauth/SPFMacroExpander.h"
#include "family/amsenderauth/SPFRecordParser.h"
#include "family/amsenderauth/SPFZoneSource.h"

namespace {

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "SPF fuzz: %s\n", what);
  std::abort();
}

SPFRequest MakeRequest(bool v6) {
  SPFRequest request;
  request.SetAddress(v6 ? "2001:db8::cb01" : "192.0.2.3");
  request.SetSender("strong-bad@email.example.com", "mx.example.org");
  request.receivingHost = "mx.receiver.test";
  return request;
}

void CheckExpansion(const SPFMacroExpander& expander, const std::string& spec) {
  if (!SPFMacroExpander::IsDomainSpec(spec)) return;
  std::string out;
  Require(expander.ExpandDomain(spec, "email.example.com", out), "a well-formed domain-spec did not expand");
  Require(out.size() <= 253, "an expanded domain is longer than 253 octets");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const bool v6 = size > 0 && (data[0] & 1) != 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string record = SPFRecordParser::IsSPFRecord(text) ? text : "v=spf1 " + text;
  const SPFRequest request = MakeRequest(v6);
  const SPFMacroExpander expander(request, [](const std::string&) { return std::string("unknown"); });

  std::string expanded;
  if (SPFMacroExpander::IsMacroString(text, SPFMacroExpander::EXPLANATION)) {
    Require(expander.Expand(text, "email.example.com", SPFMacroExpander::EXPLANATION, expanded),
            "a well-formed explanation did not expand");
  }
  CheckExpansion(expander, text);

  SPFRecord parsed;
  std::string error;
  if (SPFRecordParser::Parse(record, parsed, error)) {
    for (const SPFMechanism& mechanism : parsed.mechanisms) {
      if (!mechanism.domainSpec.empty()) CheckExpansion(expander, mechanism.domainSpec);
    }
    if (parsed.hasRedirect) CheckExpansion(expander, parsed.redirect);
    if (parsed.hasExplanation) CheckExpansion(expander, parsed.explanation);
  }

  // The record served for the domain, its includes and redirects answered by the same zone.
  const SPFZoneSource zone({{"email.example.com", "TXT", record},
                            {"email.example.com", "A", "192.0.2.3"},
                            {"email.example.com", "MX", "email.example.com"},
                            {"3.0.2.192.in-addr.arpa", "PTR", "email.example.com"}});
  SPFEvaluator evaluator(zone, request, SPFDnsSource::Clock::now() + std::chrono::seconds(10));
  evaluator.CheckHost("email.example.com");
  return 0;
}
