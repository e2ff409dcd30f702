// A dnsmasq answering only from its own records on a free port of 127.0.0.1 (no upstream, no
// /etc/hosts), with a temporary folder of its own, stopped by PID. Without the dnsmasq program the
// constructor throws, so a test that needs it fails.
#pragma once

#include <string>
#include <vector>

#include "tests/harness/ChildProcess.h"
#include "tests/harness/TempFolder.h"

namespace harness {

struct DnsmasqRecords {
  std::vector<std::string> hostLines;    // hosts-file lines "192.0.2.10 mail.test" (A/AAAA and PTR)
  std::vector<std::string> hostRecords;  // --host-record values "name,addr[,addr]" (A/AAAA and PTR)
  std::vector<std::string> ptrRecords;   // --ptr-record values "10.2.0.192.in-addr.arpa,name"
  std::vector<std::string> txtRecords;   // --txt-record values "name,text"
  std::vector<std::string> forwards;     // --server values "/bl.test/127.0.0.1#5353": names asked elsewhere
  // Lines of a configuration file of its own ("mx-host=...", "txt-record=name,\"a\",\"b\""): many records
  // at once, and record types the fields above do not give.
  std::vector<std::string> configLines;
};

class DnsmasqServer {
 public:
  // Starts dnsmasq in the foreground and waits (at most a few seconds) until it answers.
  explicit DnsmasqServer(const DnsmasqRecords& records);
  ~DnsmasqServer();
  DnsmasqServer(const DnsmasqServer&) = delete;
  DnsmasqServer& operator=(const DnsmasqServer&) = delete;

  int Port() const { return m_port; }
  const std::string& Address() const { return m_address; }
  void Stop();

 private:
  TempFolder m_folder;
  ChildProcess m_process;
  std::string m_address = "127.0.0.1";
  int m_port = 0;
};

}  // namespace harness
