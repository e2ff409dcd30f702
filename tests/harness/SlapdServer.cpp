// slapd on loopback with a private cn=config and mdb database.
#include "tests/harness/SlapdServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>


namespace harness {

namespace {

// Both tool paths are checked for execute permission in the constructor before any folder or file
// is made.
constexpr const char* kSlapd = "/usr/sbin/slapd";
constexpr const char* kSlapadd = "/usr/sbin/slapadd";

// Builds the cn=config LDIF that slapadd loads as database 0. It holds the global settings, the
// back_mdb module, the core, cosine and inetorgperson schemas plus a small extra schema, and one
// mdb database for the suffix stored under folder/db. When tls is false the three TLS lines are
// left out, so the server has no certificate to offer.
std::string ConfigLdif(const std::string& folder, bool tls) {
  const std::string dbFolder = folder + "/db";
  // The same cert.pem serves as CA file and server certificate because MakeCertificate writes a
  // self-signed one, so these paths must match the files it creates.
  const std::string tlsLines = tls ? "olcTLSCACertificateFile: " + folder + "/cert.pem\nolcTLSCertificateFile: " + folder +
                                         "/cert.pem\nolcTLSCertificateKeyFile: " + folder + "/key.pem\n"
                                   : std::string();
  // The soft and hard limit of 500 must stay equal to SlapdServer::kSizeLimit, and
  // prtotal=unlimited lets paged searches go past it; blank lines separate the LDIF records.
  return "dn: cn=config\nobjectClass: olcGlobal\ncn: config\n"
         "olcSizeLimit: size.soft=500 size.hard=500 size.prtotal=unlimited\n" + tlsLines + "\n"
         "dn: cn=module{0},cn=config\nobjectClass: olcModuleList\ncn: module{0}\n"
         "olcModulePath: /usr/lib/ldap\nolcModuleLoad: back_mdb\n\n"
         "dn: cn=schema,cn=config\nobjectClass: olcSchemaConfig\ncn: schema\n\n"
         "include: file:///etc/ldap/schema/core.ldif\n\n"
         "include: file:///etc/ldap/schema/cosine.ldif\n\n"
         "include: file:///etc/ldap/schema/inetorgperson.ldif\n\n"
         // The two attributes of Active Directory accounts the administrator pick reads.
         "dn: cn=amaccounts,cn=schema,cn=config\nobjectClass: olcSchemaConfig\ncn: amaccounts\n"
         "olcAttributeTypes: ( 1.3.6.1.4.1.4203.666.11.1 NAME 'sAMAccountName' EQUALITY caseIgnoreMatch "
         "SUBSTR caseIgnoreSubstringsMatch SYNTAX 1.3.6.1.4.1.1466.115.121.1.15 SINGLE-VALUE )\n"
         "olcAttributeTypes: ( 1.3.6.1.4.1.4203.666.11.2 NAME 'objectCategory' EQUALITY caseIgnoreMatch "
         "SYNTAX 1.3.6.1.4.1.1466.115.121.1.15 SINGLE-VALUE )\n"
         "olcObjectClasses: ( 1.3.6.1.4.1.4203.666.11.3 NAME 'amAccount' AUXILIARY "
         "MAY ( sAMAccountName $ objectCategory ) )\n\n"
         "dn: olcDatabase={1}mdb,cn=config\nobjectClass: olcDatabaseConfig\nobjectClass: olcMdbConfig\n"
         "olcDatabase: {1}mdb\nolcSuffix: dc=example,dc=test\nolcDbDirectory: " + dbFolder + "\n"
         "olcRootDN: cn=admin,dc=example,dc=test\nolcRootPW: admin-secret\nolcDbMaxSize: 104857600\n"
         "olcAccess: {0}to attrs=userPassword by anonymous auth by * none\n"
         "olcAccess: {1}to * by * read\n";
}

// Holds the records that go into database 1 ahead of the test's own: the suffix, the ou=people
// entry that PersonEntry and AccountEntry place entries under, and the reader account whose
// userPassword is kReaderPassword.
std::string BaseLdif() {
  return std::string("dn: dc=example,dc=test\nobjectClass: dcObject\nobjectClass: organization\no: Example\n"
                     "dc: example\n\n"
                     "dn: ou=people,dc=example,dc=test\nobjectClass: organizationalUnit\nou: people\n\n"
                     "dn: cn=reader,dc=example,dc=test\nobjectClass: organizationalRole\n"
                     "objectClass: simpleSecurityObject\ncn: reader\nuserPassword: ") +
         SlapdServer::kReaderPassword + "\n\n";
}

// True when something accepts TCP connections on 127.0.0.1:port.
bool TcpPortAnswers(int port) {
  // SOCK_CLOEXEC keeps the probe socket from being inherited by a child process started while it
  // is open.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // A socket that cannot be made counts as no answer, so Start keeps polling until its deadline.
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // connect succeeds only once something listens on the port; otherwise it fails, and the socket
  // is closed either way.
  const bool answered = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return answered;
}

// A self-signed certificate for 127.0.0.1 and its key, made with the openssl tool.
void MakeCertificate(const std::string& folder) {
  SpawnOptions options;
  options.argv = {"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", folder + "/key.pem",
                  "-out", folder + "/cert.pem", "-days", "2", "-subj", "/CN=127.0.0.1",
                  "-addext", "subjectAltName=IP:127.0.0.1"};
  std::string output;
  // A nonzero exit status is taken as failure, and openssl's output is carried in the exception.
  if (RunProgram(options, output, std::chrono::seconds(60)) != 0)
    throw std::runtime_error("openssl could not make the slapd certificate: " + output);
}

// Database "0" is cn=config and "1" is the mdb database as numbered in ConfigLdif; -F names the
// config folder that the "0" load fills, so that load must come first.
void RunSlapadd(const std::string& folder, const std::string& database, const std::string& ldifFile) {
  SpawnOptions options;
  options.argv = {kSlapadd, "-q", "-n", database, "-F", folder + "/config", "-l", ldifFile};
  std::string output;
  if (RunProgram(options, output, std::chrono::seconds(60)) != 0)
    throw std::runtime_error("slapadd -n" + database + " failed: " + output);
}

}  // namespace

// Setup runs in order: folders, optional certificate, both LDIF files, the config load, the data
// load, ports, start. A throw at any step still destroys m_folder, which removes what was built.
SlapdServer::SlapdServer(const std::string& entriesLdif, bool tls) : m_folder("amgate-slapd-") {
  if (::access(kSlapd, X_OK) != 0 || ::access(kSlapadd, X_OK) != 0)
    throw std::runtime_error("slapd is not installed (Debian package slapd)");
  const std::string& folder = m_folder.Path();
  // config is the -F folder for slapadd and slapd, and db is the olcDbDirectory the mdb database
  // expects.
  if (::mkdir((folder + "/config").c_str(), 0700) != 0 || ::mkdir((folder + "/db").c_str(), 0700) != 0)
    throw std::runtime_error("cannot make the slapd folders");
  if (tls) MakeCertificate(folder);
  WriteTextFile(folder + "/config.ldif", ConfigLdif(folder, tls));
  WriteTextFile(folder + "/data.ldif", BaseLdif() + entriesLdif);
  RunSlapadd(folder, "0", folder + "/config.ldif");
  RunSlapadd(folder, "1", folder + "/data.ldif");
  // Ports are picked once here, not in Start, so a restart after Stop listens on the same ones.
  m_port = FreeLoopbackPort();
  if (tls) m_ldapsPort = FreeLoopbackPort();
  Start();
}

// Stopping here ends slapd before m_folder is destroyed and removes its files.
SlapdServer::~SlapdServer() { Stop(); }

// Returns at once if slapd already runs. Each attempt polls every 20 ms for up to 10 s until every
// listener accepts. If slapd exits or the deadline passes, it is stopped and tried again; after
// three failed attempts the log is thrown.
void SlapdServer::Start() {
  if (m_process.IsRunning()) return;
  for (int attempt = 0; attempt < 3; ++attempt) {
    SpawnOptions options;
    std::string urls = Url() + "/";
    if (m_ldapsPort != 0) urls += " ldaps://127.0.0.1:" + std::to_string(m_ldapsPort) + "/";
    // -d 0 keeps slapd in the foreground, so m_process holds the server itself.
    options.argv = {kSlapd, "-d", "0", "-h", urls, "-F", m_folder.Path() + "/config"};
    options.outputFile = m_folder.Path() + "/slapd.log";
    m_process.Start(options);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The loop also ends if slapd exits early, so a failed launch does not wait out the 10 s.
    while (std::chrono::steady_clock::now() < deadline && m_process.IsRunning()) {
      // With TLS, both the ldap and ldaps ports must accept before the server counts as up.
      if (TcpPortAnswers(m_port) && (m_ldapsPort == 0 || TcpPortAnswers(m_ldapsPort))) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_process.Stop(SIGTERM, std::chrono::seconds(2));
    // The port may still be held by the previous run a moment after it ended.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  // The message carries the log from outputFile, which shows why slapd failed.
  throw std::runtime_error("slapd did not start: " + ReadTextFile(m_folder.Path() + "/slapd.log"));
}

// The folder and data stay, so Start can bring the server back on the same ports.
void SlapdServer::Stop() { m_process.Stop(SIGTERM, std::chrono::seconds(5)); }

std::string SlapdServer::AccountEntry(const std::string& uid, const std::string& account, const std::string& mail) {
  std::string entry = "dn: uid=" + uid + "," + kPeopleBase +
                      "\nobjectClass: inetOrgPerson\nobjectClass: amAccount\nuid: " + uid + "\ncn: " + uid +
                      "\nsn: " + uid + "\nobjectCategory: Person\n";
  if (!account.empty()) entry += "sAMAccountName: " + account + "\n";
  if (!mail.empty()) entry += "mail: " + mail + "\n";
  // The trailing blank line ends the record, so entries can be concatenated into one LDIF.
  return entry + "\n";
}

std::string SlapdServer::PersonEntry(const std::string& uid, const std::string& mail) {
  return "dn: uid=" + uid + "," + kPeopleBase + "\nobjectClass: inetOrgPerson\nuid: " + uid + "\ncn: " + uid +
         "\nsn: " + uid + "\nmail: " + mail + "\n\n";
}

std::string SlapdServer::PersonEntries(int count, const std::string& prefix, const std::string& domain) {
  std::string ldif;
  for (int i = 0; i < count; ++i) {
    const std::string uid = prefix + std::to_string(i);
    ldif += PersonEntry(uid, uid + "@" + domain);
  }
  return ldif;
}

}  // namespace harness
