// RCPT-heavy run against a real slapd holding 1,000 addresses: 10,000 recipient lookups (half of them for
// addresses the directory does not hold) through the recipient cache in the all scheme and in the on-query
// scheme, once as bare cache lookups and once as RCPT TO commands of one session (a new transaction every
// 900 recipients, below the per-message recipient limit); as anchors the same lookups with ldapsearch (one
// process per lookup) and over one persistent libldap connection. Prints lookups per second and the ratios
// (target: the all scheme at least 100 times the persistent connection).
#include <locale.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "family/kyrldap/CLDAPProviderFactory.h"
#include "family/qelregistry/LDAPRegistry.h"
#include "family/sysconfig/ProtectedDomain.h"
#include "receiveservice/directory/amLDAPManager.h"
#include "receiveservice/tests/DirectoryTestSupport.h"
#include "receiveservice/tests/SessionTestSupport.h"
#include "tests/harness/ChildProcess.h"
#include "tests/harness/SlapdServer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDirectory = 1000;
constexpr int kRecipients = 10000;
constexpr int kLdapsearchLookups = 50;
constexpr int kPerTransaction = 900;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The recipients of the run: addresses 0..1999, so that half are unknown to the directory.
std::vector<std::string> Recipients() {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> pick(0, 2 * kDirectory - 1);
  std::vector<std::string> addresses;
  for (int i = 0; i < kRecipients; ++i) addresses.push_back("user" + std::to_string(pick(random)) + "@example.test");
  return addresses;
}

std::shared_ptr<amSMTP_ServerConfig> Snapshot() {
  auto snapshot = sessiontest::MakeSnapshot();
  snapshot->config.setProtectedDomains({ProtectedDomain(L"example.test", L"admin@example.test")});
  snapshot->config.setIsDHADetectionEnabled(true);
  snapshot->config.setMaxInvalidAddrsPerConForDHA(1000000);
  snapshot->config.setMaxInvalidAddrsPerIPForDHA(1000000);
  return snapshot;
}

// RCPT TO for every recipient in one session; lookups per second. `accepted` counts the 250 replies.
double RunSession(const std::vector<std::string>& recipients, int& accepted) {
  sessiontest::OfflineSession session(Snapshot(), L"127.0.0.2");
  session.Feed("EHLO client.test\r\n");
  session.Feed("MAIL FROM:<s@example.org>\r\n");
  accepted = 0;
  int inTransaction = 0;
  const Clock::time_point start = Clock::now();
  for (const std::string& recipient : recipients) {
    if (++inTransaction > kPerTransaction) {
      session.Feed("RSET\r\nMAIL FROM:<s@example.org>\r\n");
      inTransaction = 1;
    }
    const std::string reply = session.Feed("RCPT TO:<" + recipient + ">\r\n");
    if (reply.rfind("250 ", 0) == 0) ++accepted;
  }
  return recipients.size() / Seconds(start);
}

// Bare cache lookups; `valid` counts the addresses found.
double RunLookups(const std::vector<std::string>& recipients, int& valid) {
  std::vector<std::string> paths;
  for (const std::string& recipient : recipients) paths.push_back("<" + recipient + ">");
  valid = 0;
  const Clock::time_point start = Clock::now();
  for (const std::string& path : paths) {
    if (amLDAPManager::GetInstance()->IsValidAddress(path.c_str())) ++valid;
  }
  return paths.size() / Seconds(start);
}

double RunPersistent(const harness::SlapdServer& server, const std::vector<std::string>& recipients, int& found) {
  CLDAPProviderFactory factory(CLDAPProviderFactory::TYPE_LOOKUPS, 1);
  const CLDAPProfile profile = dirtest::Profile(L"Bench", server.Port());
  factory.GetProvider()->Connect(profile);
  found = 0;
  const Clock::time_point start = Clock::now();
  for (const std::string& recipient : recipients) {
    CLDAPResult searchTemplate;
    CLDAPAttribute mail(L"mail");
    mail.AddValue(CString(recipient.c_str()));
    searchTemplate.AddAttribute(mail);
    CamTypedPtrArray<CLDAPResult> results;
    results.Add(&searchTemplate);
    factory.GetProvider()->Search(profile, results);
    if (results.GetSize() > 0) ++found;
  }
  return recipients.size() / Seconds(start);
}

double RunLdapsearch(const harness::SlapdServer& server, const std::vector<std::string>& recipients, int& found) {
  found = 0;
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < kLdapsearchLookups; ++i) {
    harness::SpawnOptions options;
    options.argv = {"/usr/bin/ldapsearch", "-x", "-LLL", "-H", server.Url(), "-D", harness::SlapdServer::kReaderDN,
                    "-w", harness::SlapdServer::kReaderPassword, "-b", harness::SlapdServer::kSuffix,
                    "(mail=" + recipients[static_cast<size_t>(i)] + ")", "mail"};
    std::string output;
    harness::RunProgram(options, output, std::chrono::seconds(10));
    if (output.find("mail:") != std::string::npos) ++found;
  }
  return kLdapsearchLookups / Seconds(start);
}

}  // namespace

int main() {
  setlocale(LC_CTYPE, "C.UTF-8");
  harness::SlapdServer server(harness::SlapdServer::PersonEntries(kDirectory, "user", "example.test"));
  const std::vector<std::string> recipients = Recipients();
  amLDAPManager* cache = amLDAPManager::GetInstance();

  // The all scheme: one full load, then every lookup answered from memory.
  LDAPRegistry registry;
  registry.setCacheThreadComplete(true);
  registry.write();
  dirtest::InitCache({dirtest::Profile(L"Bench", server.Port())}, false, L"example.test;example.org");
  cache->Refresh(true);
  for (int i = 0; i < 400 && cache->GetSchemeType() != 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  if (cache->GetSchemeType() != 1) {
    std::fprintf(stderr, "the full load did not finish\n");
    return 1;
  }
  int allValid = 0;
  const double allLookups = RunLookups(recipients, allValid);
  int allAccepted = 0;
  const double all = RunSession(recipients, allAccepted);
  cache->StopQueryThread();
  registry.setCacheThreadComplete(false);
  registry.write();

  // The on-query scheme from empty: each address asked once, then remembered.
  dirtest::InitCache({dirtest::Profile(L"Bench", server.Port())}, false, L"example.test;example.org");
  int onQueryValid = 0;
  const double onQueryLookups = RunLookups(recipients, onQueryValid);
  dirtest::InitCache({dirtest::Profile(L"Bench", server.Port())}, false, L"example.test;example.org");
  int onQueryAccepted = 0;
  const double onQuery = RunSession(recipients, onQueryAccepted);

  int persistentFound = 0;
  const double persistent = RunPersistent(server, recipients, persistentFound);
  int ldapsearchFound = 0;
  const double ldapsearch = RunLdapsearch(server, recipients, ldapsearchFound);

  std::printf("%d recipient lookups of a %d-address directory (half unknown)\n", kRecipients, kDirectory);
  std::printf("  all scheme, cache lookups               %12.0f lookups/s  (%d valid)\n", allLookups, allValid);
  std::printf("  on-query scheme from empty, lookups     %12.0f lookups/s  (%d valid)\n", onQueryLookups,
              onQueryValid);
  std::printf("  all scheme, RCPT in one session         %12.0f lookups/s  (%d accepted)\n", all, allAccepted);
  std::printf("  on-query scheme, RCPT in one session    %12.0f lookups/s  (%d accepted)\n", onQuery,
              onQueryAccepted);
  std::printf("  one persistent libldap connection       %12.0f lookups/s  (%d found)\n", persistent, persistentFound);
  std::printf("  ldapsearch, one process per lookup      %12.1f lookups/s  (%d of %d found)\n", ldapsearch,
              ldapsearchFound, kLdapsearchLookups);
  std::printf("ratio all-scheme lookups / persistent connection  %10.1f  (target >= 100)\n", allLookups / persistent);
  std::printf("ratio all-scheme RCPT / persistent connection     %10.1f\n", all / persistent);
  std::printf("ratio on-query lookups / persistent connection    %10.1f\n", onQueryLookups / persistent);
  std::printf("ratio persistent connection / ldapsearch          %10.1f\n", persistent / ldapsearch);
  const bool sameAnswers = allValid == onQueryValid && allValid == persistentFound && allAccepted == onQueryAccepted &&
                           allAccepted == persistentFound;
  if (!sameAnswers) std::fprintf(stderr, "the schemes disagree on which recipients exist\n");
  return sameAnswers ? 0 : 1;
}
