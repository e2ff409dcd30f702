// The RFC 7208 SPF test suite (shipped by Debian's python3-spf) run through the SPF checker, each scenario's
// DNS answers served by an in-memory zone. Every case must give one of the results the suite allows; the
// ones that do not are printed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "family/amsenderauth/SPFChecker.h"
#include "family/amsenderauth/SPFMacroExpander.h"
#include "family/amsenderauth/SPFRecordParser.h"
#include "tests/harness/ChildProcess.h"
#include "tests/harness/TempFolder.h"

namespace {

constexpr const char* kSuite = "/usr/share/doc/python3-spf/rfc7208-tests.yml.gz";

std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream parts(line);
  std::string part;
  while (std::getline(parts, part, '\t')) fields.push_back(Unescape(part));
  if (!line.empty() && line.back() == '\t') fields.emplace_back();
  return fields;
}

struct Case {
  std::string name, ip, sender, helo;
  std::set<std::string> accepted;
};

struct Scenario {
  std::string description;
  std::vector<SPFZoneRecord> zone;
  std::vector<Case> cases;
};

// The suite's zone as our zone takes it. The suite's "SPF" records are published as TXT too where the name
// lists no TXT of its own; "NONE" data makes a name without records of that type; a name marked TIMEOUT times
// out for every type it has no records of.
std::vector<SPFZoneRecord> Served(const std::vector<SPFZoneRecord>& records) {
  std::map<std::string, std::set<std::string>> listed;  // types listed, "NONE" too
  std::map<std::string, std::set<std::string>> held;    // types with records
  for (const SPFZoneRecord& record : records) {
    listed[record.domain].insert(record.type);
    if (record.data != "NONE") held[record.domain].insert(record.type);
  }
  std::vector<SPFZoneRecord> served;
  for (const SPFZoneRecord& record : records) {
    if (record.type == "TIMEOUT") {
      for (const char* type : {"TXT", "A", "AAAA", "MX", "PTR"}) {
        if (held[record.domain].count(type) == 0) served.push_back({record.domain, type, "TIMEOUT"});
      }
    } else if (record.data == "NONE") {
      served.push_back({record.domain, "NONE", ""});
    } else {
      served.push_back(record);
      if (record.type == "SPF" && listed[record.domain].count("TXT") == 0) {
        served.push_back({record.domain, "TXT", record.data});
      }
    }
  }
  return served;
}

std::vector<Scenario> LoadSuite() {
  harness::TempFolder folder("amgate-rfc7208-");
  const std::string flat = folder.Path() + "/cases.txt";
  harness::SpawnOptions options;
  options.argv = {"/usr/bin/python3", std::string(std::getenv("AM_SOURCE_DIR")) +
                                          "/family/amsenderauth/tests/rfc7208_cases.py", kSuite, flat};
  std::string output;
  EXPECT_EQ(harness::RunProgram(options, output, std::chrono::seconds(60)), 0) << output;
  std::vector<Scenario> scenarios;
  std::ifstream in(flat);
  std::string line;
  while (std::getline(in, line)) {
    const std::vector<std::string> fields = Fields(line);
    if (fields.empty()) continue;
    if (fields[0] == "S" && fields.size() >= 2) {
      scenarios.push_back({fields[1], {}, {}});
    } else if (fields[0] == "Z" && fields.size() >= 4 && !scenarios.empty()) {
      scenarios.back().zone.push_back({fields[1], fields[2], fields[3]});
    } else if (fields[0] == "T" && fields.size() >= 6 && !scenarios.empty()) {
      Case c{fields[1], fields[2], fields[3], fields[4], {}};
      std::stringstream results(fields[5]);
      std::string result;
      while (std::getline(results, result, ',')) c.accepted.insert(result);
      scenarios.back().cases.push_back(c);
    }
  }
  return scenarios;
}

TEST(Rfc7208Suite, EveryCaseAgrees) {
  ASSERT_NE(std::getenv("AM_SOURCE_DIR"), nullptr);
  const std::vector<Scenario> scenarios = LoadSuite();
  ASSERT_EQ(scenarios.size(), 16u);
  int total = 0;
  int agreed = 0;
  for (const Scenario& scenario : scenarios) {
    SPFChecker checker(Served(scenario.zone), "receiver.test");
    ASSERT_TRUE(checker.IsReady());
    for (const Case& c : scenario.cases) {
      ++total;
      const SPFCheckOutcome outcome = c.sender.empty() ? checker.CheckHelo(c.ip, c.helo)
                                                       : checker.Check(c.ip, c.helo, c.sender);
      const std::string got = SPFSettings::ResultName(outcome.result);
      if (c.accepted.count(got) != 0) {
        ++agreed;
        continue;
      }
      std::string wanted;
      for (const std::string& result : c.accepted) wanted += (wanted.empty() ? "" : "|") + result;
      std::cout << "DIFFERS " << scenario.description << " / " << c.name << ": suite " << wanted << ", ours " << got
                << " (" << outcome.comment << ")\n";
    }
  }
  std::cout << "RFC 7208 suite: " << agreed << " of " << total << " cases agree\n";
  EXPECT_EQ(total, 203);
  EXPECT_EQ(agreed, total);
}

// The examples of RFC 7208 section 7.4, and the escapes and URL escaping of section 7.3.
TEST(SpfMacros, ExpandAsTheRfcExamples) {
  struct Case {
    const char* ip;
    const char* macro;
    const char* expanded;
  };
  const Case cases[] = {
      {"192.0.2.3", "%{s}", "strong-bad@email.example.com"},
      {"192.0.2.3", "%{o}", "email.example.com"},
      {"192.0.2.3", "%{d}", "email.example.com"},
      {"192.0.2.3", "%{d4}", "email.example.com"},
      {"192.0.2.3", "%{d3}", "email.example.com"},
      {"192.0.2.3", "%{d2}", "example.com"},
      {"192.0.2.3", "%{d1}", "com"},
      {"192.0.2.3", "%{dr}", "com.example.email"},
      {"192.0.2.3", "%{d2r}", "example.email"},
      {"192.0.2.3", "%{l}", "strong-bad"},
      {"192.0.2.3", "%{l-}", "strong.bad"},
      {"192.0.2.3", "%{lr}", "strong-bad"},
      {"192.0.2.3", "%{lr-}", "bad.strong"},
      {"192.0.2.3", "%{l1r-}", "strong"},
      {"192.0.2.3", "%{ir}.%{v}._spf.%{d2}", "3.2.0.192.in-addr._spf.example.com"},
      {"192.0.2.3", "%{lr-}.lp._spf.%{d2}", "bad.strong.lp._spf.example.com"},
      {"192.0.2.3", "%{lr-}.lp.%{ir}.%{v}._spf.%{d2}", "bad.strong.lp.3.2.0.192.in-addr._spf.example.com"},
      {"192.0.2.3", "%{ir}.%{v}.%{l1r-}.lp._spf.%{d2}", "3.2.0.192.in-addr.strong.lp._spf.example.com"},
      {"192.0.2.3", "%{d2}.trusted-domains.example.net", "example.com.trusted-domains.example.net"},
      {"2001:db8::cb01", "%{ir}.%{v}._spf.%{d2}",
       "1.0.b.c.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.ip6._spf.example.com"},
      {"::ffff:192.0.2.3", "%{i} %{v} %{c}", "192.0.2.3 in-addr 192.0.2.3"},
      {"2001:db8::cb01", "%{c} %{r} %%%_%-", "2001:db8::cb01 mx.receiver.test % %20"},
      {"192.0.2.3", "%{S} %{L} %{d99r} %{d2+}", "strong-bad%40email.example.com strong-bad com.example.email email.example.com"},
  };
  for (const Case& c : cases) {
    SPFRequest request;
    ASSERT_TRUE(request.SetAddress(c.ip));
    request.SetSender("strong-bad@email.example.com", "mx.example.org");
    request.receivingHost = "mx.receiver.test";
    const SPFMacroExpander expander(request, [](const std::string&) { return std::string("unknown"); });
    std::string out;
    EXPECT_TRUE(expander.Expand(c.macro, "email.example.com", SPFMacroExpander::EXPLANATION, out)) << c.macro;
    EXPECT_EQ(out, c.expanded) << c.macro;
  }
}

// A name made longer than 253 octets loses whole labels from the left (section 7.3); bad macros are refused.
TEST(SpfMacros, LongNamesAreCutFromTheLeftAndBadMacrosRefused) {
  SPFRequest request;
  ASSERT_TRUE(request.SetAddress("2001:db8::cb01"));
  request.SetSender("a@example.com", "helo.example.com");
  const SPFMacroExpander expander(request, nullptr);
  std::string name;
  ASSERT_TRUE(expander.ExpandDomain("%{i}.%{i}.%{i}.%{i}.x.test", "example.com", name));
  const std::string nibbles = "2.0.0.1.0.d.b.8.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.c.b.0.1";
  const std::string whole = nibbles + "." + nibbles + "." + nibbles + "." + nibbles + ".x.test";
  ASSERT_EQ(whole.size(), 262u);
  EXPECT_EQ(name, whole.substr(10));  // five one-octet labels and their dots
  for (const char* bad : {"%{x}", "%{d0}", "%{d", "%", "%a", "%{d2r.;}", "%{c}.example.com", "a b.example.com"}) {
    EXPECT_FALSE(expander.ExpandDomain(bad, "example.com", name)) << bad;
    EXPECT_FALSE(SPFMacroExpander::IsDomainSpec(bad)) << bad;
  }
}

// Past the check's deadline nothing is expanded: a record whose macros expand to megabytes cannot hold a check
// beyond it.
TEST(SpfMacros, NothingIsExpandedPastTheDeadline) {
  SPFRequest request;
  ASSERT_TRUE(request.SetAddress("192.0.2.3"));
  request.SetSender("a@example.com", "helo.example.com");
  const SPFMacroExpander late(request, nullptr, SPFMacroExpander::Clock::now() - std::chrono::seconds(1));
  const SPFMacroExpander inTime(request, nullptr, SPFMacroExpander::Clock::now() + std::chrono::hours(1));
  std::string out;
  for (const char* text : {"%{i}.example.com", "%{d2}.%{s}.x.test", "example.com"}) {
    EXPECT_FALSE(late.ExpandDomain(text, "example.com", out)) << text;
    EXPECT_TRUE(inTime.ExpandDomain(text, "example.com", out)) << text;
  }
  EXPECT_FALSE(late.Expand("%{i} may not send", "example.com", SPFMacroExpander::EXPLANATION, out));
}

// The name a domain-spec of `repeats` times "%{i}." before "long.test" gives for 2001:db8::cb01 once cut to 253
// octets: whole labels added from the right while they fit.
std::string CutLongName(int repeats) {
  const std::string nibbles = "2001" "0db8" "0000" "0000" "0000" "0000" "0000" "cb01";
  std::string name = "long.test";
  for (size_t i = nibbles.size() * repeats; i-- > 0 && name.size() + 2 <= 253;) {
    name = std::string(1, nibbles[i % nibbles.size()]) + "." + name;
  }
  return name;
}

// Records far past any sensible size: every one gives its verdict at once, none crashes.
TEST(SpfHostileRecords, HugeRecordsAreJudgedQuickly) {
  std::string manyIps = "v=spf1";
  for (int i = 0; i < 10000; ++i) manyIps += " ip4:198.51." + std::to_string(i / 250) + "." + std::to_string(i % 250);
  std::string manyAs = "v=spf1";
  for (int i = 0; i < 10000; ++i) manyAs += " a:h" + std::to_string(i) + ".example.com";
  std::string longMacros = "v=spf1 exists:";
  for (int i = 0; i < 60; ++i) longMacros += "%{s}.%{i}.";
  longMacros += "e.example.com -all";
  const std::string longName = "v=spf1 a:" + std::string(300, 'x') + ".example.com -all";
  // 63.5 KB, whose one name expands to 512 KB of one-octet labels for an IPv6 client.
  std::string longSpec = "v=spf1";
  for (int i = 0; i < 1419; ++i) longSpec += " ip4:198.51." + std::to_string(i / 250) + "." + std::to_string(i % 250);
  longSpec += " a:";
  for (int i = 0; i < 8000; ++i) longSpec += "%{i}.";
  longSpec += "long.test -all";
  const std::vector<SPFZoneRecord> zone = {
      {"ips.example.com", "TXT", manyIps + " ip4:192.0.2.2 -all"},
      {"as.example.com", "TXT", manyAs + " -all"},
      {"macros.example.com", "TXT", longMacros},
      {"label.example.com", "TXT", longName},
      {"loop.example.com", "TXT", "v=spf1 include:loop.example.com -all"},
      {"long.example.com", "TXT", longSpec},
      {CutLongName(8000), "AAAA", "2001:db8::cb01"},
  };
  SPFChecker checker(zone, "receiver.test");
  struct Case {
    const char* domain;
    SPFSettings::Result result;
    const char* ip = "192.0.2.2";
  };
  const Case cases[] = {
      {"ips.example.com", SPFSettings::RESULT_PASS},
      {"as.example.com", SPFSettings::RESULT_PERMERROR},      // past 10 lookups (the void ones first: past 2)
      {"macros.example.com", SPFSettings::RESULT_FAIL},       // the name is cut to 253 octets and not found
      {"label.example.com", SPFSettings::RESULT_FAIL},        // a label of 300 octets matches nothing
      {"loop.example.com", SPFSettings::RESULT_PERMERROR},    // an include of itself ends at the lookup limit
      {"long.example.com", SPFSettings::RESULT_PASS, "2001:db8::cb01"},  // its name, cut to 253 octets, has it
  };
  for (const Case& c : cases) {
    const SPFCheckOutcome outcome = checker.Check(c.ip, "helo.example.com", std::string("a@") + c.domain);
    EXPECT_EQ(outcome.result, c.result) << c.domain << ": " << outcome.comment;
  }
}

// An explanation is cut to 256 octets however far its macros expand (it goes into a reply line of 512); one
// that is not well formed past the cut gives none.
TEST(SpfHostileRecords, AnExplanationIsBounded) {
  std::string senders;  // 65 KB of "%{s} "
  while (senders.size() < 65000) senders += "%{s} ";
  const std::string sender = std::string(200, 'l') + "@exp.example.com";
  struct Case {
    std::string text;
    std::string explanation;
  };
  const Case cases[] = {
      {senders, (sender + " " + sender).substr(0, 256)},
      {"%{d} may not send", "exp.example.com may not send"},
      {std::string(300, 'x') + " %{z}", ""},
  };
  for (const Case& c : cases) {
    const std::vector<SPFZoneRecord> zone = {
        {"exp.example.com", "TXT", "v=spf1 -all exp=why.example.com"},
        {"why.example.com", "TXT", c.text},
    };
    SPFChecker checker(zone, "receiver.test");
    const SPFCheckOutcome outcome = checker.Check("192.0.2.2", "helo.example.com", sender);
    EXPECT_EQ(outcome.result, SPFSettings::RESULT_FAIL) << outcome.comment;
    EXPECT_EQ(outcome.explanation, c.explanation) << c.text.substr(0, 40);
  }
}

}  // namespace
