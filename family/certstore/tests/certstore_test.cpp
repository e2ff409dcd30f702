// The certificate store against OpenSSL's own command-line tool as the oracle: generated certificates
// verify and show the same dates and fingerprints there, PKCS#12 files it writes (current and legacy
// ciphers) import, the files we export it reads, and the store keeps keys private and names safe.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "family/certstore/CCertificateDetail.h"
#include "family/certstore/CCertificateGenerator.h"
#include "family/certstore/CCertificateManagementData.h"
#include "family/certstore/CertFiles.h"
#include "family/certstore/amCertificateID.h"
#include "family/certstore/amcertdesk.h"

namespace {

// Output and exit status of a shell command.
struct ShellRun {
  std::string out;
  int status;
};

ShellRun Shell(const std::string& command) {
  ShellRun run{std::string(), -1};
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 512> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) run.out += buffer.data();
  run.status = ::pclose(pipe);
  return run;
}

class CertStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/certstore-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_EQ(::setenv("AM_ROOT", dir_.c_str(), 1), 0);
  }
  void TearDown() override { Shell("rm -rf '" + dir_ + "'"); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // A test authority and a server certificate it signed, valid from `start` for `seconds`.
  void MakeSignedPair(time_t start, long seconds) {
    CCertificateGenerator generator;
    CCertificateGenerator::Request ca;
    ca.commonName = "Test Authority";
    ca.certificateAuthority = true;
    ASSERT_TRUE(generator.GenerateSelfSigned(ca, Path("ca.pem"), Path("ca.key"))) << generator.GetLastErrorText();
    CCertificateGenerator::Request server;
    server.commonName = "mx.example.test";
    server.organisation = "Example";
    server.notBefore = start;
    server.notAfter = start + seconds;
    ASSERT_TRUE(generator.GenerateSigned(server, Path("ca.pem"), Path("ca.key"), Path("server.pem"), Path("server.key")))
        << generator.GetLastErrorText();
  }

  std::string dir_;
};

TEST_F(CertStoreTest, SignedCertificateVerifiesAndShowsTheSameDetailsAsOpenSsl) {
  // 5 January: a one-digit day, which OpenSSL pads with a blank.
  const time_t start = 1767614400;  // 2026-01-05 12:00:00 UTC
  MakeSignedPair(start, 400L * 86400);
  ShellRun verify = Shell("openssl verify -CAfile " + Path("ca.pem") + " " + Path("server.pem"));
  EXPECT_EQ(verify.status, 0) << verify.out;

  CCertificateDetail detail;
  ASSERT_TRUE(detail.ReadPEMFile(Path("server.pem")));
  EXPECT_EQ(detail.GetCommonName(), "mx.example.test");
  EXPECT_EQ(detail.GetSubject(), "CN=mx.example.test,O=Example");
  EXPECT_EQ(detail.GetIssuer(), "CN=Test Authority");
  EXPECT_FALSE(detail.IsCA());
  EXPECT_EQ(detail.GetNotBefore(), start);
  EXPECT_EQ(detail.GetNotAfter(), start + 400L * 86400);

  ShellRun dates = Shell("openssl x509 -noout -startdate -enddate -in " + Path("server.pem"));
  EXPECT_EQ(dates.out, "notBefore=" + CCertificateDetail::FormatDate(detail.GetNotBefore()) + "\nnotAfter=" +
                           CCertificateDetail::FormatDate(detail.GetNotAfter()) + "\n");
  EXPECT_EQ(CCertificateDetail::FormatDate(start), "Jan  5 12:00:00 2026 GMT");
  ShellRun fingerprint = Shell("openssl x509 -noout -fingerprint -sha1 -in " + Path("server.pem") + " | tr -d ':' | tr A-F a-f");
  EXPECT_EQ(fingerprint.out, "sha1 fingerprint=" + detail.GetSHA1Fingerprint() + "\n");
  ShellRun names = Shell("openssl x509 -noout -ext subjectAltName -in " + Path("server.pem"));
  EXPECT_NE(names.out.find("DNS:mx.example.test"), std::string::npos) << names.out;

  CCertificateDetail authority;
  ASSERT_TRUE(authority.ReadPEMFile(Path("ca.pem")));
  EXPECT_TRUE(authority.IsCA());
  EXPECT_TRUE(authority.IsSelfIssued());
}

TEST_F(CertStoreTest, InstalledCertificateComesOutAsAMatchingDerChainAndKey) {
  MakeSignedPair(time(nullptr) - 60, 86400);
  amcertdesk store;
  std::string id;
  ASSERT_TRUE(store.ImportPEMFiles(Path("server.pem"), Path("server.key"), id)) << store.GetLastErrorText();
  CCertificateDetail detail;
  ASSERT_TRUE(detail.ReadPEMFile(Path("server.pem")));
  EXPECT_EQ(id, detail.GetSHA1Fingerprint());
  EXPECT_EQ(store.GetFolder(), dir_ + "/certs");
  EXPECT_EQ(store.List(), std::vector<std::string>{id});

  struct stat info {};
  ASSERT_EQ(::stat(store.KeyPath(id).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  certstore::DerChain chain;
  std::vector<unsigned char> key;
  ASSERT_TRUE(store.GetCertificateChain_ASN1(id, chain));
  ASSERT_TRUE(store.GetPrivateKey_ASN1(id, key));
  ASSERT_EQ(chain.size(), 2u);  // the server's certificate, then the authority's
  const unsigned char* p = chain[0].data();
  certstore::X509Ptr leaf(d2i_X509(nullptr, &p, static_cast<long>(chain[0].size())));
  p = key.data();
  certstore::PKeyPtr privateKey(d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(key.size())));
  ASSERT_TRUE(leaf && privateKey);
  EXPECT_EQ(X509_check_private_key(leaf.get(), privateKey.get()), 1);
  p = chain[1].data();
  certstore::X509Ptr issuer(d2i_X509(nullptr, &p, static_cast<long>(chain[1].size())));
  CCertificateDetail issuerDetail;
  ASSERT_TRUE(issuerDetail.Read(issuer.get()));
  EXPECT_EQ(issuerDetail.GetSubject(), "CN=Test Authority");

  amCertificateID installed(id);
  EXPECT_TRUE(installed.IsValid());
  EXPECT_EQ(installed.GetExpiryDate(), detail.GetNotAfter());

  ASSERT_TRUE(store.Remove(id));
  EXPECT_TRUE(store.List().empty());
  EXPECT_FALSE(amCertificateID(id).IsValid());
  EXPECT_FALSE(store.GetCertificateChain_ASN1(id, chain));
  EXPECT_FALSE(store.GetLastErrorText().empty());
}

TEST_F(CertStoreTest, RefusedInstallsLeaveNothingBehind) {
  MakeSignedPair(time(nullptr), 86400);
  std::string caPem;
  std::string serverPem;
  std::string serverKey;
  ASSERT_TRUE(certstore::ReadWholeFile(Path("ca.pem"), caPem));
  ASSERT_TRUE(certstore::ReadWholeFile(Path("server.pem"), serverPem));
  ASSERT_TRUE(certstore::ReadWholeFile(Path("server.key"), serverKey));
  struct Case {
    const char* name;
    std::string chain;
    std::string key;
  } cases[] = {
      {"key of another certificate", caPem, serverKey},
      {"no certificate", "", serverKey},
      {"no key", serverPem, ""},
      {"broken certificate", serverPem.substr(0, serverPem.size() / 2), serverKey},
  };
  for (const Case& c : cases) {
    amcertdesk store;
    std::string id = "unchanged";
    EXPECT_FALSE(store.InstallPEM(c.chain, c.key, id)) << c.name;
    EXPECT_EQ(id, "unchanged") << c.name;
    EXPECT_FALSE(store.GetLastErrorText().empty()) << c.name;
    EXPECT_TRUE(store.List().empty()) << c.name;
  }
}

TEST_F(CertStoreTest, IdentifiersNeverNameAFileOutsideTheStore) {
  const char* refused[] = {"", "../../etc/passwd", "0123456789abcdef0123456789abcdef0123456",
                           "0123456789ABCDEF0123456789ABCDEF01234567", "0123456789abcdef0123456789abcdef01234567/"};
  for (const char* id : refused) {
    EXPECT_FALSE(amcertdesk::IsIdentifier(id)) << id;
    EXPECT_FALSE(amCertificateID(id).IsValid()) << id;
  }
  EXPECT_TRUE(amcertdesk::IsIdentifier("0123456789abcdef0123456789abcdef01234567"));
}

TEST_F(CertStoreTest, Pkcs12FromOpenSslImportsWithCurrentAndLegacyCiphers) {
  MakeSignedPair(time(nullptr), 86400);
  CCertificateDetail detail;
  ASSERT_TRUE(detail.ReadPEMFile(Path("server.pem")));
  const struct {
    const char* name;
    const char* options;
  } cases[] = {{"AES and PBKDF2", ""}, {"RC2 and 3DES of older systems", "-legacy"}};
  for (const auto& c : cases) {
    const std::string file = Path(std::string("bundle") + (c.options[0] != 0 ? "-legacy" : "") + ".p12");
    ShellRun made = Shell(std::string("openssl pkcs12 -export ") + c.options + " -in " + Path("server.pem") + " -inkey " +
                     Path("server.key") + " -passout pass:s3cret -out " + file);
    ASSERT_EQ(made.status, 0) << c.name << ": " << made.out;
    amcertdesk store(Path(std::string("store-") + (c.options[0] != 0 ? "legacy" : "current")));
    std::string id;
    EXPECT_FALSE(store.ImportPKCS12(file, "wrong", id)) << c.name;
    ASSERT_TRUE(store.ImportPKCS12(file, "s3cret", id)) << c.name << ": " << store.GetLastErrorText();
    EXPECT_EQ(id, detail.GetSHA1Fingerprint()) << c.name;
    certstore::DerChain chain;
    ASSERT_TRUE(store.GetCertificateChain_ASN1(id, chain)) << c.name;
    EXPECT_EQ(chain.size(), 2u) << c.name;
  }
}

TEST_F(CertStoreTest, ExportedPkcs12ReadsInOpenSslAndImportsAgain) {
  MakeSignedPair(time(nullptr), 86400);
  amcertdesk store;
  std::string id;
  ASSERT_TRUE(store.ImportPEMFiles(Path("server.pem"), Path("server.key"), id));
  ASSERT_TRUE(store.ExportPKCS12(id, "pw", Path("out.p12"))) << store.GetLastErrorText();
  ShellRun read = Shell("openssl pkcs12 -in " + Path("out.p12") + " -passin pass:pw -nodes | grep -c 'BEGIN'");
  EXPECT_EQ(read.out, "3\n");  // key, certificate, authority
  amcertdesk other(Path("other"));
  std::string again;
  ASSERT_TRUE(other.ImportPKCS12(Path("out.p12"), "pw", again)) << other.GetLastErrorText();
  EXPECT_EQ(again, id);
}

TEST_F(CertStoreTest, DetailFileCarriesTheDatesInOpenSslsLayout) {
  const time_t start = 1767614400;  // Jan  5 12:00:00 2026 GMT
  MakeSignedPair(start, 30L * 86400);
  CCertificateGenerator generator;
  generator.SetCertificateDirectory(dir_);
  generator.SetCertificateFile("server.pem");
  generator.SetOutputDirectory(dir_);
  ASSERT_TRUE(generator.GenPEMCertificateDetailFile()) << generator.GetLastErrorText();
  std::string text;
  ASSERT_TRUE(certstore::ReadWholeFile(Path("certdetail.txt"), text));
  EXPECT_NE(text.find("Not Before: Jan  5 12:00:00 2026 GMT\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Not After : Feb  4 12:00:00 2026 GMT\n"), std::string::npos) << text;

  generator.SetCertificateFile("missing.pem");
  EXPECT_FALSE(generator.GenPEMCertificateDetailFile());
  EXPECT_FALSE(generator.GetLastErrorText().empty());
  EXPECT_EQ(CCertificateGenerator::GetApplicationDirectory(), dir_ + "/certs/");
}

TEST_F(CertStoreTest, ToolMakesInstallsListsAndShows) {
  const std::string tool = AMCERT_PATH;
  ShellRun made = Shell(tool + " selfsigned --cn tool.test --seconds 120 --cert " + Path("t.pem") + " --key " + Path("t.key"));
  ASSERT_EQ(made.status, 0) << made.out;
  ShellRun installed = Shell(tool + " install " + Path("t.pem") + " " + Path("t.key"));
  ASSERT_EQ(installed.status, 0) << installed.out;
  const std::string id = installed.out.substr(0, installed.out.find('\n'));
  EXPECT_TRUE(amcertdesk::IsIdentifier(id)) << installed.out;
  EXPECT_EQ(Shell(tool + " list").out, id + "\n");
  ShellRun shown = Shell(tool + " show " + id);
  EXPECT_NE(shown.out.find("subject:     CN=tool.test"), std::string::npos) << shown.out;
  amCertificateID certificate(id);
  ASSERT_TRUE(certificate.IsValid());
  EXPECT_EQ(certificate.GetExpiryDate() - certificate.GetStartDate(), 120);
  EXPECT_NE(Shell(tool + " remove 0123456789abcdef0123456789abcdef01234567").status, 0);
  EXPECT_NE(Shell(tool + " bogus").status, 0);
}

}  // namespace
