// An OpenLDAP slapd on a free port of 127.0.0.1 with its own folder (cn=config and an mdb database made with
// slapadd), stopped by PID and restartable on the same port. The directory holds the suffix
// dc=example,dc=test, ou=people under it, a reader account (kReaderDN / kReaderPassword) and the entries the
// test gives. The server's size limit is 500 entries per search (paged searches may fetch more). Without slapd
// the constructor throws, so a test that needs it fails.
#pragma once

#include <string>

#include "tests/harness/ChildProcess.h"
#include "tests/harness/TempFolder.h"

namespace harness {

class SlapdServer {
 public:
  static constexpr const char* kSuffix = "dc=example,dc=test";
  static constexpr const char* kPeopleBase = "ou=people,dc=example,dc=test";
  static constexpr const char* kReaderDN = "cn=reader,dc=example,dc=test";
  static constexpr const char* kReaderPassword = "reader-secret";
  static constexpr int kSizeLimit = 500;

  // entriesLdif: LDIF records below the suffix (see PersonEntries). With tls the server also answers StartTLS
  // and LDAPS (LdapsPort) with a self-signed certificate for 127.0.0.1 (CertificateFile, which is also the
  // authority to trust).
  explicit SlapdServer(const std::string& entriesLdif, bool tls = false);
  ~SlapdServer();
  SlapdServer(const SlapdServer&) = delete;
  SlapdServer& operator=(const SlapdServer&) = delete;

  int Port() const { return m_port; }
  int LdapsPort() const { return m_ldapsPort; }
  std::string CertificateFile() const { return m_folder.Path() + "/cert.pem"; }
  std::string Url() const { return "ldap://127.0.0.1:" + std::to_string(m_port); }
  // Stops the server (the port then refuses connections); Start brings it back on the same port and data.
  void Stop();
  void Start();

  // count inetOrgPerson entries under ou=people: uid=<prefix><i>, mail <prefix><i>@<domain>, i = 0..count-1.
  static std::string PersonEntries(int count, const std::string& prefix, const std::string& domain);
  // An inetOrgPerson entry under ou=people that also carries the directory account attributes
  // (objectCategory Person, and sAMAccountName and mail unless empty).
  static std::string AccountEntry(const std::string& uid, const std::string& account, const std::string& mail);
  // One inetOrgPerson entry under ou=people with the given uid and mail value.
  static std::string PersonEntry(const std::string& uid, const std::string& mail);

 private:
  TempFolder m_folder;
  ChildProcess m_process;
  int m_port = 0;
  int m_ldapsPort = 0;  // 0: no TLS
};

}  // namespace harness
