// SPF checks per second on a fixed workload (1,000 queries over 200 domains and 10 providers, fixed seed) with
// every DNS answer served from memory: our evaluator (SPFChecker over its in-memory zone) beside pyspf (its DNS
// lookup answered from the same records) and, when built with it, libspf2 (its zone layer under its cache).
// Prints each side's best rate of five rounds, the ratios, and how many verdicts each peer shares with ours; then
// what one check of a 63.5 KB record costs ours, whose one name expands to 127 KB of short labels.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "family/amsenderauth/SPFChecker.h"

#ifdef WITH_LIBSPF2
#include <arpa/nameser.h>
#include <netdb.h>
#include <netinet/in.h>
#include <cstring>
extern "C" {
#include <spf2/spf.h>
#include <spf2/spf_dns_cache.h>
#include <spf2/spf_dns_zone.h>
}
#endif

namespace {

using Clock = std::chrono::steady_clock;
// Shared by every side: BestRate takes the best of this many rounds, LongRecordMs divides its CPU
// time by it, and the pyspf script gets it as its round count, so all rates are best-of-five.
constexpr int kRounds = 5;

// Inputs of one check. The field order differs from SPFChecker::Check's argument order (ip, helo,
// sender), so each call site reorders them.
struct Query {
  std::string ip, sender, helo;
};

// One workload feeds every side: the zone goes to SPFChecker, to a file for pyspf and to libspf2's
// zone layer, and the same queries run on each.
struct Workload {
  std::vector<SPFZoneRecord> zone;
  std::vector<Query> queries;
};

// The fixed seed makes the zone and the queries identical on every run, so rates and verdict
// counts can be compared across runs.
Workload MakeWorkload() {
  std::mt19937 random(7208);
  // Returns a value in 0..count-1 taken from the shared generator, so the order of calls fixes the
  // workload.
  auto next = [&random](uint32_t count) { return static_cast<uint32_t>(random() % count); };
  Workload work;
  for (int k = 0; k < 10; ++k) {
    const std::string provider = "p" + std::to_string(k) + ".bench.test";
    work.zone.push_back({"_spf." + provider, "TXT",
                         "v=spf1 ip4:198.51." + std::to_string(k * 16) + ".0/20 ip6:2001:db8:" + std::to_string(k) +
                             "::/48 include:_nb." + provider + " ~all"});
    work.zone.push_back({"_nb." + provider, "TXT", "v=spf1 ip4:203.0." + std::to_string(k * 16) + ".0/20 -all"});
  }
  for (int j = 0; j < 200; ++j) {
    const std::string domain = "d" + std::to_string(j) + ".bench.test";
    // With j below 200, j % 250 is j itself. For j = 13 the provider is _spf.p3.bench.test and the
    // domain's own address is 192.0.2.13.
    const std::string provider = "_spf.p" + std::to_string(j % 10) + ".bench.test";
    const std::string own = "192.0.2." + std::to_string(j % 250);
    // Five record shapes by j % 5: own address plus include, a/mx plus include (with the A, MX,
    // mail A and AAAA records those need), redirect, exists with a macro, and mx with a /24
    // prefix.
    switch (j % 5) {
      case 0: work.zone.push_back({domain, "TXT", "v=spf1 ip4:" + own + " include:" + provider + " -all"}); break;
      case 1:
        work.zone.push_back({domain, "TXT", "v=spf1 a mx include:" + provider + " ~all"});
        work.zone.push_back({domain, "A", own});
        work.zone.push_back({domain, "MX", "mail." + domain});
        work.zone.push_back({"mail." + domain, "A", "192.0.2." + std::to_string((j + 1) % 250)});
        work.zone.push_back({"mail." + domain, "AAAA", "2001:db8:ff::" + std::to_string(j)});
        break;
      case 2: work.zone.push_back({domain, "TXT", "v=spf1 redirect=" + provider}); break;
      case 3:
        work.zone.push_back({domain, "TXT", "v=spf1 ip4:10." + std::to_string(j) + ".0.0/16 exists:%{i}._ip." + domain + " -all"});
        work.zone.push_back({own + "._ip." + domain, "A", "127.0.0.2"});
        break;
      default:
        work.zone.push_back({domain, "TXT", "v=spf1 mx:" + domain + "/24 ip6:2001:db8:ee::/64 ?all"});
        work.zone.push_back({domain, "MX", "mx." + domain});
        work.zone.push_back({"mx." + domain, "A", "192.0.2." + std::to_string((j + 7) % 250)});
        break;
    }
  }
  // Each query picks a domain and one of six address families. Third octets 0..159 cover the ten
  // /20 provider ranges (16k up to 16k+15, for k = 0..9).
  for (int i = 0; i < 1000; ++i) {
    const uint32_t j = next(200);
    std::string ip;
    switch (next(6)) {
      case 0: ip = "198.51." + std::to_string(next(160)) + "." + std::to_string(1 + next(250)); break;
      case 1: ip = "203.0." + std::to_string(next(160)) + "." + std::to_string(1 + next(250)); break;
      case 2: ip = "192.0.2." + std::to_string(next(250)); break;
      // A 10.x.1.1 address falls in a case-3 domain's 10.j.0.0/16 only when x equals that domain's
      // j.
      case 3: ip = "10." + std::to_string(next(200)) + ".1.1"; break;
      // 2001:db8:K:: with K from 0 to 9 lands in provider K's ip6 /48.
      case 4: ip = "2001:db8:" + std::to_string(next(10)) + "::" + std::to_string(1 + next(99)); break;
      default: ip = "2001:db8:ff::" + std::to_string(next(200)); break;
    }
    work.queries.push_back({ip, "user" + std::to_string(i) + "@d" + std::to_string(j) + ".bench.test", "helo.bench.test"});
  }
  return work;
}

// The best rate (checks per second) of kRounds rounds of `passes` passes over the queries.
template <typename Check>
double BestRate(const std::vector<Query>& queries, int passes, Check check) {
  // Rate is queries times passes over seconds. For example, 1,000 queries times 20 passes in 0.5 s
  // gives 40,000 checks/s, and the highest round wins.
  double best = 0;
  for (int round = 0; round < kRounds; ++round) {
    const Clock::time_point start = Clock::now();
    for (int pass = 0; pass < passes; ++pass) {
      for (const Query& query : queries) check(query);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    best = std::max(best, static_cast<double>(queries.size()) * passes / seconds);
  }
  return best;
}

// Runs once, outside any timing, to give the reference verdicts that Shared compares with each
// peer position by position.
std::vector<std::string> OurVerdicts(const SPFChecker& checker, const std::vector<Query>& queries) {
  std::vector<std::string> verdicts;
  for (const Query& query : queries) {
    verdicts.push_back(SPFSettings::ResultName(checker.Check(query.ip, query.helo, query.sender).result));
  }
  return verdicts;
}

// Milliseconds a check of the 63.5 KB record takes (best of kRounds rounds of 20 checks), the CPU milliseconds of
// a check over all rounds, and its verdict.
double LongRecordMs(double& cpuMs, std::string& verdict) {
  std::string record = "v=spf1 a:";
  for (int i = 0; i < 12700; ++i) record += "%{i}.";
  record += "long.bench.test -all";
  const SPFChecker checker(std::vector<SPFZoneRecord>{{"long.bench.test", "TXT", record}}, "mx.bench.test");
  // Twenty identical queries with passes = 1, so each timed round is 20 checks.
  const std::vector<Query> queries(20, Query{"192.0.2.2", "s@long.bench.test", "helo.bench.test"});
  verdict = SPFSettings::ResultName(checker.Check(queries[0].ip, queries[0].helo, queries[0].sender).result);
  std::printf("long record: %zu octets\n", record.size());
  // std::clock counts process CPU across all five rounds, so dividing by kRounds × 20 = 100 checks
  // gives CPU milliseconds per check.
  const std::clock_t start = std::clock();
  const double rate = BestRate(queries, 1, [&checker](const Query& q) { checker.Check(q.ip, q.helo, q.sender); });
  cpuMs = 1000.0 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC / (kRounds * queries.size());
  // Converts checks per second to milliseconds per check: 2,000 checks/s gives 0.5 ms.
  return 1000.0 / rate;
}

// Compares only up to the shorter list's length. If pyspf gave no verdicts, the count is 0.
size_t Shared(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  size_t same = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) same += a[i] == b[i] ? 1 : 0;
  return same;
}

// Lets the popen pipe be closed with pclose, which waits for the child, when the unique_ptr leaves
// scope.
struct PipeCloser {
  void operator()(FILE* pipe) const { pclose(pipe); }
};

// pyspf's best rate and its verdicts, from pyspf_bench.py on the workload written to files.
double PyspfRate(const Workload& work, std::vector<std::string>& verdicts) {
  char folder[] = "/tmp/amgate-spfbench-XXXXXX";
  // On failure there is no rate and no verdicts, and main then prints a ratio of 0.
  if (mkdtemp(folder) == nullptr) return 0;
  const std::string zone = std::string(folder) + "/zone.txt";
  const std::string queries = std::string(folder) + "/queries.txt";
  {
    std::ofstream out(zone);
    for (const SPFZoneRecord& record : work.zone) out << record.domain << '\t' << record.type << '\t' << record.data << '\n';
    std::ofstream list(queries);
    for (const Query& query : work.queries) list << query.ip << '\t' << query.sender << '\t' << query.helo << '\n';
  }
  // The script takes the zone file, the query file and the round count, each tab-separated as
  // written above.
  const std::string command = "/usr/bin/python3 " + std::string(PYSPF_BENCH) + " " + zone + " " + queries + " " +
                              std::to_string(kRounds);
  double rate = 0;
  {
    std::unique_ptr<FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
    char line[256];
    // Expected output: the rate on the first line, then one verdict per query, with trailing
    // newline or CR stripped.
    if (pipe && std::fgets(line, sizeof line, pipe.get()) != nullptr) rate = std::atof(line);
    while (pipe && std::fgets(line, sizeof line, pipe.get()) != nullptr) {
      std::string verdict(line);
      while (!verdict.empty() && (verdict.back() == '\n' || verdict.back() == '\r')) verdict.pop_back();
      verdicts.push_back(verdict);
    }
  }
  // The files are removed first because rmdir only removes an empty folder.
  std::remove(zone.c_str());
  std::remove(queries.c_str());
  rmdir(folder);
  return rate;
}

#ifdef WITH_LIBSPF2
// libspf2 as the gateway used it: its zone layer under its DNS cache.
class LibSpf2 {
 public:
  explicit LibSpf2(const std::vector<SPFZoneRecord>& records) {
    SPF_dns_server_t* zone = SPF_dns_zone_new(nullptr, "bench-zone", 0);
    for (const SPFZoneRecord& record : records) {
      // Any type other than A, AAAA or MX is loaded as TXT.
      const ns_type type = record.type == "A" ? ns_t_a : record.type == "AAAA" ? ns_t_aaaa
                         : record.type == "MX" ? ns_t_mx : ns_t_txt;
      SPF_dns_zone_add_str(zone, record.domain.c_str(), type, NETDB_SUCCESS, record.data.c_str());
    }
    m_Dns = SPF_dns_cache_new(zone, "bench-cache", 0, 10);
    m_Server = SPF_server_new_dns(m_Dns, 0);
    // Uses the same receiving name that main gives SPFChecker, so both sides see the same
    // receiving domain.
    SPF_server_set_rec_dom(m_Server, "mx.bench.test");
  }
  ~LibSpf2() {
    SPF_server_free(m_Server);
    SPF_dns_free(m_Dns);
  }
  std::string Check(const Query& query) const {
    SPF_request_t* request = SPF_request_new(m_Server);
    // A ':' in the address chooses IPv6 parsing.
    if (query.ip.find(':') != std::string::npos) {
      SPF_request_set_ipv6_str(request, query.ip.c_str());
    } else {
      SPF_request_set_ipv4_str(request, query.ip.c_str());
    }
    SPF_request_set_helo_dom(request, query.helo.c_str());
    SPF_request_set_env_from(request, query.sender.c_str());
    SPF_response_t* response = nullptr;
    SPF_request_query_mailfrom(request, &response);
    // With no response the verdict is empty, which Shared counts as a disagreement.
    std::string verdict = response != nullptr ? SPF_strresult(SPF_response_result(response)) : "";
    if (response != nullptr) SPF_response_free(response);
    SPF_request_free(request);
    return verdict;
  }

 private:
  SPF_dns_server_t* m_Dns = nullptr;
  SPF_server_t* m_Server = nullptr;
};
#endif

}  // namespace

int main() {
  const Workload work = MakeWorkload();
  const SPFChecker checker(work.zone, "mx.bench.test");
  const std::vector<std::string> ours = OurVerdicts(checker, work.queries);
  // Twenty passes make each timed round 20,000 checks; the verdicts were already taken untimed
  // above.
  const double ourRate = BestRate(work.queries, 20, [&checker](const Query& q) { checker.Check(q.ip, q.helo, q.sender); });
  std::vector<std::string> theirs;
  const double pyspfRate = PyspfRate(work, theirs);
  std::printf("queries: %zu over %zu records, best of %d rounds\n", work.queries.size(), work.zone.size(), kRounds);
  std::printf("ours:    %10.0f checks/s\n", ourRate);
  std::printf("pyspf:   %10.0f checks/s   ours / pyspf = %.1f   verdicts shared with ours: %zu of %zu\n", pyspfRate,
              pyspfRate > 0 ? ourRate / pyspfRate : 0.0, Shared(ours, theirs), ours.size());
#ifdef WITH_LIBSPF2
  const LibSpf2 libspf2(work.zone);
  std::vector<std::string> libspf2Verdicts;
  // This untimed pass collects the verdicts and also makes lookups through the cache before the
  // timed rounds.
  for (const Query& query : work.queries) libspf2Verdicts.push_back(libspf2.Check(query));
  const double libspf2Rate = BestRate(work.queries, 20, [&libspf2](const Query& q) { libspf2.Check(q); });
  std::printf("libspf2: %10.0f checks/s   ours / libspf2 = %.2f   verdicts shared with ours: %zu of %zu\n",
              libspf2Rate, ourRate / libspf2Rate, Shared(ours, libspf2Verdicts), ours.size());
#else
  std::printf("libspf2: not installed (see README.md for its figure)\n");
#endif
  std::string verdict;
  double cpuMs = 0;
  const double longMs = LongRecordMs(cpuMs, verdict);
  std::printf("ours on the long record: %.3f ms a check, %.3f ms CPU (verdict %s)\n", longMs, cpuMs, verdict.c_str());
  return 0;
}
