// dnsmasq on loopback answering from its own records only.
#include "tests/harness/DnsmasqServer.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/harness/DnsProbe.h"
#include "tests/harness/RbldnsdServer.h"

namespace harness {

namespace {

constexpr const char* kDnsmasq = "/usr/sbin/dnsmasq";

}  // namespace

DnsmasqServer::DnsmasqServer(const DnsmasqRecords& records) : m_folder("amgate-dnsmasq-") {
  if (::access(kDnsmasq, X_OK) != 0) throw std::runtime_error("dnsmasq is not installed (Debian package dnsmasq)");
  // dnsmasq drops privileges before it reads the hosts file.
  if (::chmod(m_folder.Path().c_str(), 0755) != 0) throw std::runtime_error("cannot open the dnsmasq folder");
  // The hosts, records and log files all sit in the folder that m_folder made before the body
  // runs; mode 0644 keeps them readable after dnsmasq drops privileges.
  const std::string hostsFile = m_folder.Path() + "/hosts";
  std::string hosts;
  for (const std::string& line : records.hostLines) hosts += line + "\n";
  WriteTextFile(hostsFile, hosts);
  if (::chmod(hostsFile.c_str(), 0644) != 0) throw std::runtime_error("cannot open the dnsmasq hosts file");

  const std::string configFile = m_folder.Path() + "/records.conf";
  std::string config;
  for (const std::string& line : records.configLines) config += line + "\n";
  WriteTextFile(configFile, config);
  if (::chmod(configFile.c_str(), 0644) != 0) throw std::runtime_error("cannot open the dnsmasq records file");

  // These arguments stay the same for every attempt; only the port changes.
  std::vector<std::string> recordArgs{"--conf-file=" + configFile};
  for (const std::string& value : records.hostRecords) recordArgs.push_back("--host-record=" + value);
  for (const std::string& value : records.ptrRecords) recordArgs.push_back("--ptr-record=" + value);
  for (const std::string& value : records.txtRecords) recordArgs.push_back("--txt-record=" + value);
  for (const std::string& value : records.forwards) recordArgs.push_back("--server=" + value);
  // Up to three attempts, each on a newly chosen port; a process that did not answer within 5 s is
  // stopped before the next attempt, so at most one dnsmasq runs.
  for (int attempt = 0; attempt < 3; ++attempt) {
    m_port = FreeLoopbackUdpPort();
    SpawnOptions options;
    // Names under .test and the reverse zones are answered from the records alone (NXDOMAIN when
    // unknown); anything else is refused, as no upstream server is configured.
    options.argv = {kDnsmasq, "--no-daemon", "--conf-file=/dev/null", "--port=" + std::to_string(m_port),
                    "--listen-address=" + m_address, "--bind-interfaces", "--no-resolv", "--no-hosts",
                    "--addn-hosts=" + hostsFile, "--local=/test/", "--local=/in-addr.arpa/", "--local=/ip6.arpa/",
                    "--pid-file=" + m_folder.Path() + "/dnsmasq.pid"};
    options.argv.insert(options.argv.end(), recordArgs.begin(), recordArgs.end());
    options.outputFile = m_folder.Path() + "/dnsmasq.log";
    m_process.Start(options);
    // "probe.test" falls under --local=/test/, so a running dnsmasq answers it with NXDOMAIN even
    // with no records, and any rcode ends the wait.
    if (WaitForDns(m_address, m_port, "probe.test", std::chrono::seconds(5))) return;
    m_process.Stop(SIGTERM, std::chrono::seconds(2));
  }
  // The output file is appended to, so the log in the message holds the output of every attempt.
  throw std::runtime_error("dnsmasq did not start: " + ReadTextFile(m_folder.Path() + "/dnsmasq.log"));
}

DnsmasqServer::~DnsmasqServer() { Stop(); }

// ChildProcess waits at most 5 s after SIGTERM, then kills the group.
void DnsmasqServer::Stop() { m_process.Stop(SIGTERM, std::chrono::seconds(5)); }

}  // namespace harness
