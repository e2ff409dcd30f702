// The RFC 7208 SPF test suite (shipped by Debian's python3-spf) run through the SPF checker, each scenario's
// DNS answers served by an in-memory zone. Prints every case whose result differs from the suite's, and
// fails when fewer cases agree than this build was measured to agree on (so a regression shows).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "family/amsenderauth/SPFChecker.h"
#include "tests/harness/ChildProcess.h"
#include "tests/harness/TempFolder.h"

namespace {

constexpr const char* kSuite = "/usr/share/doc/python3-spf/rfc7208-tests.yml.gz";
constexpr int kAgreedAtLeast = AGREED_AT_LEAST;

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

// SPF-type records are published as TXT too where a name has no TXT record of its own; a timed-out name
// times out for every type.
std::vector<SPFZoneRecord> Served(const std::vector<SPFZoneRecord>& records) {
  std::set<std::string> withTxt;
  for (const SPFZoneRecord& record : records) {
    if (record.type == "TXT") withTxt.insert(record.domain);
  }
  std::vector<SPFZoneRecord> served;
  for (const SPFZoneRecord& record : records) {
    if (record.type == "TIMEOUT") {
      for (const char* type : {"TXT", "SPF", "A", "AAAA", "MX", "PTR"}) served.push_back({record.domain, type, "TIMEOUT"});
      continue;
    }
    served.push_back(record);
    if (record.type == "SPF" && withTxt.count(record.domain) == 0) served.push_back({record.domain, "TXT", record.data});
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

TEST(Rfc7208Suite, AgreesWithTheSuiteWhereMeasured) {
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
  EXPECT_GE(agreed, kAgreedAtLeast);
}

}  // namespace
