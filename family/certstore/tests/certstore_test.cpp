// The certificate store against OpenSSL's own command-line tool as the oracle (and GnuTLS's certtool as a
// second one for the generation form's files): generated certificates and requests verify and show the
// same subject, dates and fingerprints there, PKCS#12 files it writes (current and legacy ciphers) import,
// the files we export it reads, and the store keeps keys private, names safe and refused imports out.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "family/certstore/CCertificateDetail.h"
#include "family/certstore/CCertificateGenerator.h"
#include "family/certstore/CCertificateManagementData.h"
#include "family/certstore/CertFiles.h"
#include "family/certstore/amCertificateID.h"
#include "family/certstore/amcertdesk.h"
#include "family/certstore/tests/ShellRun.h"
#include "family/propstore/DataStore.h"
#include "platform/win/Utf8.h"
#include "tests/harness/Deadline.h"

namespace {

using certstore_test::Shell;
using certstore_test::ShellRun;
using certstore_test::Snapshot;

class CertStoreTest : public ::testing::Test {
 protected:
  // Every test gets a fresh temporary root exported as AM_ROOT, so stores built without a folder,
  // and the tools the tests launch, work under it.
  void SetUp() override {
    char pattern[] = "/tmp/certstore-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_EQ(::setenv("AM_ROOT", dir_.c_str(), 1), 0);
  }
  void TearDown() override { Shell("rm -rf '" + dir_ + "'"); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // A generator for the form's output folder `out` (made here), with a UTF-8 subject.
  CCertificateGenerator FormGenerator(const std::string& out, const std::wstring& bits) {
    // Creates both the output folder and certs/. The generator keeps files of its own, such as a
    // pending request key, in certs/.
    Shell("mkdir -p '" + out + "' '" + Path("certs") + "'");
    CCertificateGenerator generator;
    generator.SetCertificateDirectory(Path("certs/"));
    generator.SetOutputDirectory(out + "/");
    generator.SetKeyStrength(bits);
    generator.SetCommonName(L"mx.example.test");
    generator.SetCountry(L"CH");
    // Province, town, organisation and unit carry accented and CJK characters, so the subjects
    // printed by the oracles test UTF-8 from end to end.
    generator.SetProvince(L"Z\u00fcrich");
    generator.SetTown(L"K\u00fcsnacht");
    generator.SetOrgName(L"Soci\u00e9t\u00e9 G\u00e9n\u00e9rale \u65e5\u672c");
    generator.SetOrgUnit(L"\u00c9quipe");
    generator.SetContactEmail(L"postmaster@example.test");
    return generator;
  }

  // A test authority and a server certificate it signed, valid from `start` for `seconds`.
  void MakeSignedPair(time_t start, long seconds) {
    CCertificateGenerator generator;
    // Made first, because GenerateSigned reads the authority's certificate and key from ca.pem and
    // ca.key.
    CCertificateGenerator::Request ca;
    ca.commonName = "Test Authority";
    ca.certificateAuthority = true;
    ASSERT_TRUE(generator.GenerateSelfSigned(ca, Path("ca.pem"), Path("ca.key"))) << generator.GetLastErrorText();
    CCertificateGenerator::Request server;
    server.commonName = "mx.example.test";
    server.organisation = "Example";
    // Both limits are epoch seconds. For example, a start of 1767614400 with 400 days adds 400 *
    // 86400 = 34560000 seconds.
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
  // 400 days from 5 January 2026 ends on 9 February 2027, since 2026 is no leap year.
  MakeSignedPair(start, 400L * 86400);
  // openssl verify exits with 0 only when the chain checks out against the given authority file.
  ShellRun verify = Shell("openssl verify -CAfile " + Path("ca.pem") + " " + Path("server.pem"));
  EXPECT_EQ(verify.status, 0) << verify.out;

  CCertificateDetail detail;
  ASSERT_TRUE(detail.ReadPEMFile(Path("server.pem")));
  EXPECT_EQ(detail.GetCommonName(), "mx.example.test");
  // GetSubject puts CN before O and separates them with bare commas.
  EXPECT_EQ(detail.GetSubject(), "CN=mx.example.test,O=Example");
  EXPECT_EQ(detail.GetIssuer(), "CN=Test Authority");
  EXPECT_FALSE(detail.IsCA());
  EXPECT_EQ(detail.GetNotBefore(), start);
  EXPECT_EQ(detail.GetNotAfter(), start + 400L * 86400);

  ShellRun dates = Shell("openssl x509 -noout -startdate -enddate -in " + Path("server.pem"));
  // OpenSSL's output is compared whole, so FormatDate must match it character for character,
  // including the trailing GMT.
  EXPECT_EQ(dates.out, "notBefore=" + CCertificateDetail::FormatDate(detail.GetNotBefore()) + "\nnotAfter=" +
                           CCertificateDetail::FormatDate(detail.GetNotAfter()) + "\n");
  EXPECT_EQ(CCertificateDetail::FormatDate(start), "Jan  5 12:00:00 2026 GMT");
  // tr drops the colons and maps A-F to lowercase. This also turns the F of OpenSSL's label into
  // f, giving the "sha1 fingerprint=" prefix expected below.
  ShellRun fingerprint = Shell("openssl x509 -noout -fingerprint -sha1 -in " + Path("server.pem") + " | tr -d ':' | tr A-F a-f");
  EXPECT_EQ(fingerprint.out, "sha1 fingerprint=" + detail.GetSHA1Fingerprint() + "\n");
  ShellRun names = Shell("openssl x509 -noout -ext subjectAltName -in " + Path("server.pem"));
  // The common name is also carried as a DNS subject alternative name.
  EXPECT_NE(names.out.find("DNS:mx.example.test"), std::string::npos) << names.out;

  CCertificateDetail authority;
  ASSERT_TRUE(authority.ReadPEMFile(Path("ca.pem")));
  EXPECT_TRUE(authority.IsCA());
  // The authority is marked as a CA and is its own issuer.
  EXPECT_TRUE(authority.IsSelfIssued());
}

TEST_F(CertStoreTest, InstalledCertificateComesOutAsAMatchingDerChainAndKey) {
  // Starting a minute in the past keeps the certificate within its validity when it is imported.
  MakeSignedPair(time(nullptr) - 60, 86400);
  amcertdesk store;
  std::string id;
  ASSERT_TRUE(store.ImportPEMFiles(Path("server.pem"), Path("server.key"), id)) << store.GetLastErrorText();
  CCertificateDetail detail;
  ASSERT_TRUE(detail.ReadPEMFile(Path("server.pem")));
  EXPECT_EQ(id, detail.GetSHA1Fingerprint());
  // Built without a folder, the store uses certs/ under AM_ROOT.
  EXPECT_EQ(store.GetFolder(), dir_ + "/certs");
  EXPECT_EQ(store.List(), std::vector<std::string>{id});

  struct stat info {};
  // KeyPath names the key file for an identifier. Masked with 0777, its mode must be owner read
  // and write only.
  ASSERT_EQ(::stat(store.KeyPath(id).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  certstore::DerChain chain;
  std::vector<unsigned char> key;
  ASSERT_TRUE(store.GetCertificateChain_ASN1(id, chain));
  ASSERT_TRUE(store.GetPrivateKey_ASN1(id, key));
  ASSERT_EQ(chain.size(), 2u);  // the server's certificate, then the authority's
  // d2i functions advance the pointer past what they parse, so p is set back to each buffer's
  // start before every decode.
  const unsigned char* p = chain[0].data();
  certstore::X509Ptr leaf(d2i_X509(nullptr, &p, static_cast<long>(chain[0].size())));
  p = key.data();
  certstore::PKeyPtr privateKey(d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(key.size())));
  ASSERT_TRUE(leaf && privateKey);
  // X509_check_private_key returns 1 only when the key matches the certificate's public key.
  EXPECT_EQ(X509_check_private_key(leaf.get(), privateKey.get()), 1);
  p = chain[1].data();
  certstore::X509Ptr issuer(d2i_X509(nullptr, &p, static_cast<long>(chain[1].size())));
  CCertificateDetail issuerDetail;
  ASSERT_TRUE(issuerDetail.Read(issuer.get()));
  EXPECT_EQ(issuerDetail.GetSubject(), "CN=Test Authority");

  amCertificateID installed(id);
  EXPECT_TRUE(installed.IsValid());
  // An amCertificateID built from the identifier reports the same expiry as the certificate
  // itself.
  EXPECT_EQ(installed.GetExpiryDate(), detail.GetNotAfter());

  ASSERT_TRUE(store.Remove(id));
  EXPECT_TRUE(store.List().empty());
  // After Remove, a fresh lookup and a chain read both fail, and the failed read sets an error
  // text.
  EXPECT_FALSE(amCertificateID(id).IsValid());
  EXPECT_FALSE(store.GetCertificateChain_ASN1(id, chain));
  EXPECT_FALSE(store.GetLastErrorText().empty());
}

TEST_F(CertStoreTest, RefusedInstallsLeaveNothingBehind) {
  MakeSignedPair(time(nullptr), 86400);
  std::string caPem;
  std::string serverPem;
  std::string serverKey;
  // The PEM texts are read into memory, so InstallPEM can be fed pairs that do not belong
  // together.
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
    // Preset so the test can show that a failed install leaves the identifier untouched.
    std::string id = "unchanged";
    EXPECT_FALSE(store.InstallPEM(c.chain, c.key, id)) << c.name;
    EXPECT_EQ(id, "unchanged") << c.name;
    EXPECT_FALSE(store.GetLastErrorText().empty()) << c.name;
    // Each case builds a new store object, but List reads the same folder, so an empty list shows
    // that no earlier case left files behind.
    EXPECT_TRUE(store.List().empty()) << c.name;
  }
}

TEST_F(CertStoreTest, IdentifiersNeverNameAFileOutsideTheStore) {
  // Refused: the empty string, a path with parent steps, 39 hex digits, 40 uppercase hex digits,
  // and 40 valid digits followed by a slash. Only 40 lowercase hex digits pass.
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
    // The file name and the store folder both follow the case, so the second case cannot see the
    // first case's install.
    const std::string file = Path(std::string("bundle") + (c.options[0] != 0 ? "-legacy" : "") + ".p12");
    ShellRun made = Shell(std::string("openssl pkcs12 -export ") + c.options + " -in " + Path("server.pem") + " -inkey " +
                     Path("server.key") + " -passout pass:s3cret -out " + file);
    ASSERT_EQ(made.status, 0) << c.name << ": " << made.out;
    amcertdesk store(Path(std::string("store-") + (c.options[0] != 0 ? "legacy" : "current")));
    std::string id;
    // The wrong password is tried first. It must fail without keeping the right password from
    // working on the next call.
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
  // grep -c counts the lines holding BEGIN, one for each PEM block openssl prints.
  ShellRun read = Shell("openssl pkcs12 -in " + Path("out.p12") + " -passin pass:pw -nodes | grep -c 'BEGIN'");
  EXPECT_EQ(read.out, "3\n");  // key, certificate, authority
  amcertdesk other(Path("other"));
  std::string again;
  // Imported into a separate folder, the bundle yields the same identifier, because the identifier
  // is the fingerprint of the same leaf.
  ASSERT_TRUE(other.ImportPKCS12(Path("out.p12"), "pw", again)) << other.GetLastErrorText();
  EXPECT_EQ(again, id);
}

TEST_F(CertStoreTest, DetailFileCarriesTheDatesInOpenSslsLayout) {
  const time_t start = 1767614400;  // Jan  5 12:00:00 2026 GMT
  // 30 days on from 5 January is 4 February, the date in the Not After line checked below.
  MakeSignedPair(start, 30L * 86400);
  CCertificateGenerator generator;
  // Input and output folders are both the test root, so certdetail.txt is read back from there.
  generator.SetCertificateDirectory(dir_);
  generator.SetCertificateFile("server.pem");
  generator.SetOutputDirectory(dir_);
  ASSERT_TRUE(generator.GenPEMCertificateDetailFile()) << generator.GetLastErrorText();
  std::string text;
  ASSERT_TRUE(certstore::ReadWholeFile(Path("certdetail.txt"), text));
  // The blank that pads the one-digit day and the blank before the colon of Not After are both
  // checked literally.
  EXPECT_NE(text.find("Not Before: Jan  5 12:00:00 2026 GMT\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Not After : Feb  4 12:00:00 2026 GMT\n"), std::string::npos) << text;

  // A certificate file that does not exist makes the generator fail and set an error text.
  generator.SetCertificateFile("missing.pem");
  EXPECT_FALSE(generator.GenPEMCertificateDetailFile());
  EXPECT_FALSE(generator.GetLastErrorText().empty());
  // The service writes the detail file as it runs: among its own state, not among root's certificates.
  EXPECT_EQ(CCertificateGenerator::GetApplicationDirectory(), dir_ + "/run/");
}

TEST_F(CertStoreTest, ToolMakesInstallsListsAndShows) {
  const std::string tool = AMCERT_PATH;
  // --seconds sets the length of validity, seen below as the 120-second gap between start and
  // expiry.
  ShellRun made = Shell(tool + " selfsigned --cn tool.test --seconds 120 --cert " + Path("t.pem") + " --key " + Path("t.key"));
  ASSERT_EQ(made.status, 0) << made.out;
  ShellRun installed = Shell(tool + " install " + Path("t.pem") + " " + Path("t.key"));
  ASSERT_EQ(installed.status, 0) << installed.out;
  // The first line printed by the tool's install is taken as the new identifier.
  const std::string id = installed.out.substr(0, installed.out.find('\n'));
  EXPECT_TRUE(amcertdesk::IsIdentifier(id)) << installed.out;
  EXPECT_EQ(Shell(tool + " list").out, id + "\n");
  ShellRun shown = Shell(tool + " show " + id);
  EXPECT_NE(shown.out.find("subject:     CN=tool.test"), std::string::npos) << shown.out;
  amCertificateID certificate(id);
  ASSERT_TRUE(certificate.IsValid());
  EXPECT_EQ(certificate.GetExpiryDate() - certificate.GetStartDate(), 120);
  // Removing a well-formed identifier that is not installed must end with a nonzero status.
  EXPECT_NE(Shell(tool + " remove 0123456789abcdef0123456789abcdef01234567").status, 0);
  EXPECT_NE(Shell(tool + " bogus").status, 0);
}

TEST_F(CertStoreTest, FormOperationsWriteWhatOpenSslAndCerttoolAccept) {
  const std::string subject =
      "C=CH, ST=Z\u00fcrich, L=K\u00fcsnacht, O=Soci\u00e9t\u00e9 G\u00e9n\u00e9rale \u65e5\u672c, OU=\u00c9quipe, "
      "CN=mx.example.test, emailAddress=postmaster@example.test";
  // sep_comma_plus_space gives the ", " separators of the expected subject, and utf8 makes openssl
  // print the non-ASCII values as UTF-8 text.
  const std::string names = " -noout -subject -nameopt utf8,sep_comma_plus_space,dump_nostr";
  struct Case {
    const char* name;
    // Each case names the generator operation to run through a pointer to member, called below as
    // (generator.*c.operation)().
    bool (CCertificateGenerator::*operation)();
    const wchar_t* bits;
    std::vector<std::string> files;  // the main file first
    std::string openssl;             // shows the subject and checks the signature; {} is the main file
    std::string certtool;
  } cases[] = {
      {"PEM request", &CCertificateGenerator::GenPEMCertificateSigningRequest, L"2048", {".csr", ".key"},
       "openssl req -verify -in {}" + names, "certtool --crq-info --infile {}"},
      {"PKCS#10 request", &CCertificateGenerator::GenPKCS10CertificateSigningRequest, L"3072", {".der", ".key"},
       "openssl req -verify -inform DER -in {}" + names, "certtool --crq-info --inder --infile {}"},
      {"PEM self-signed", &CCertificateGenerator::GenPEMSelfSignedCertificate, L"4096", {".crt", ".key"},
       "openssl verify -CAfile {} {} && openssl x509 -in {}" + names,
       "certtool --verify-chain --infile {} && certtool -i --infile {}"},
      {"PKCS#12 self-signed", &CCertificateGenerator::GenPKCS12SelfSignedCertificate, L"2048", {".p12"},
       "openssl pkcs12 -in {} -passin pass: -nokeys | openssl x509" + names,
       "certtool --p12-info --inder --empty-password --infile {} --outfile {}.pem && certtool -i --infile {}.pem"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder is named after the main extension without its dot. For example, ".p12" gives
    // out-p12, the path the import at the end of the test reuses.
    const std::string out = Path(std::string("out-") + c.files.front().substr(1));
    CCertificateGenerator generator = FormGenerator(out, c.bits);
    ASSERT_TRUE((generator.*c.operation)()) << generator.GetLastErrorText();
    std::vector<std::string> expected;
    for (const std::string& extension : c.files) expected.push_back(out + "/mx.example.test" + extension);
    // Files are named after the common name plus each extension, in the case's order, with the
    // main file first.
    ASSERT_EQ(generator.GetWrittenFiles(), expected);
    const std::string main = expected.front();
    // Every {} becomes the main path. The search restarts from the front after each replacement,
    // which ends because the temporary path holds no braces.
    const auto fill = [&main](std::string command) {
      for (size_t at; (at = command.find("{}")) != std::string::npos;) command.replace(at, 2, main);
      return command;
    };
    ShellRun checked = Shell(fill(c.openssl));
    EXPECT_EQ(checked.status, 0) << checked.out;
    // Each form must show the same subject in OpenSSL's layout, proving the UTF-8 values survived
    // encoding.
    EXPECT_NE(checked.out.find("subject=" + subject + "\n"), std::string::npos) << checked.out;
    ShellRun second = Shell(fill(c.certtool));
    EXPECT_EQ(second.status, 0) << second.out;
    EXPECT_NE(second.out.find("CN=mx.example.test"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("Soci\u00e9t\u00e9 G\u00e9n\u00e9rale \u65e5\u672c"), std::string::npos) << second.out;
    // The key's strength as OpenSSL reads it from the key, or from the PKCS#12 file's.
    const std::string key = c.files.size() > 1 ? "openssl pkey -in " + expected[1]
                                               : "openssl pkcs12 -in " + main + " -passin pass: -nocerts -nodes | openssl pkey";
    const std::string bits = Shell(key + " -noout -text | head -1").out;
    // The wide bit count becomes the digits OpenSSL prints. For example, L"3072" must give
    // "Private-Key: (3072 bit, 2 primes)".
    EXPECT_EQ(bits, "Private-Key: (" + amwin::ToUtf8(c.bits) + " bit, 2 primes)\n");
    for (const std::string& file : expected) {
      struct stat info {};
      ASSERT_EQ(::stat(file.c_str(), &info), 0) << file;
      // Files ending in .key or .p12 hold a private key and must be 0600; the other files must be
      // 0644.
      const bool secret = file.size() > 4 && (file.compare(file.size() - 4, 4, ".key") == 0 ||
                                              file.compare(file.size() - 4, 4, ".p12") == 0);
      EXPECT_EQ(info.st_mode & 0777, secret ? 0600u : 0644u) << file;
    }
  }
  // The PKCS#12 file installs (empty password) under the common name as its friendly name.
  amcertdesk store(Path("store"));
  std::string id;
  // Reuses the bundle from the PKCS#12 case. The form sets no friendly name, so the common name is
  // expected in its place.
  ASSERT_TRUE(store.ImportPKCS12(Path("out-p12/mx.example.test.p12"), "", id)) << store.GetLastErrorText();
  EXPECT_EQ(store.GetFriendlyName(id), "mx.example.test");
}

TEST_F(CertStoreTest, RequestKeepsItsKeyAsThePendingRequest) {
  CCertificateGenerator generator = FormGenerator(Path("out"), L"2048");
  ASSERT_TRUE(generator.GenPEMCertificateSigningRequest()) << generator.GetLastErrorText();
  // Generating a request keeps a copy of its key in certs/ as pending-request.key, byte for byte
  // the key written to the output folder.
  EXPECT_EQ(generator.GetPendingKeyPath(), Path("certs/pending-request.key"));
  std::string kept;
  std::string written;
  ASSERT_TRUE(certstore::ReadWholeFile(generator.GetPendingKeyPath(), kept));
  ASSERT_TRUE(certstore::ReadWholeFile(Path("out/mx.example.test.key"), written));
  EXPECT_EQ(kept, written);
  struct stat info {};
  ASSERT_EQ(::stat(generator.GetPendingKeyPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(CertStoreTest, FormRefusalsWriteNothing) {
  struct Case {
    const char* name;
    const wchar_t* bits;
    const wchar_t* country;
  } cases[] = {
      {"512 bits", L"512", L"CH"}, {"1024 bits", L"1024", L"CH"}, {"no strength", L"", L"CH"},
      {"not a number", L"2048x", L"CH"}, {"1-letter country", L"2048", L"C"}, {"3-letter country", L"2048", L"CHE"},
      {"country with a digit", L"2048", L"C1"},
  };
  // 512 and 1024 bits are refused, as are an empty or non-numeric strength and any country that is
  // not exactly two letters.
  for (const Case& c : cases) {
    const std::string out = Path("refused");
    // The same folder serves every case, which works only because each case must leave it empty.
    CCertificateGenerator generator = FormGenerator(out, c.bits);
    generator.SetCountry(c.country);
    EXPECT_FALSE(generator.GenPEMSelfSignedCertificate()) << c.name;
    EXPECT_FALSE(generator.GenPKCS10CertificateSigningRequest()) << c.name;
    EXPECT_FALSE(generator.GetLastErrorText().empty()) << c.name;
    EXPECT_TRUE(generator.GetWrittenFiles().empty()) << c.name;
    // Snapshot gives "" for an empty folder, so neither folder may hold anything after a refusal.
    EXPECT_EQ(Snapshot(out), "") << c.name;
    EXPECT_EQ(Snapshot(Path("certs")), "") << c.name;
  }
}

TEST_F(CertStoreTest, FormFilesNeverReplaceAFile) {
  // FileStem keeps ASCII letters, digits and dots. "Ünïcode Test/../x" loses Ü, ï, the blank and
  // both slashes, leaving "ncodeTest..x".
  EXPECT_EQ(CCertificateGenerator::FileStem("\u00dcn\u00efcode Test/../x"), "ncodeTest..x");
  // When nothing is left, or only dots remain, the stem falls back to "certificate".
  EXPECT_EQ(CCertificateGenerator::FileStem("\u65e5\u672c"), "certificate");
  EXPECT_EQ(CCertificateGenerator::FileStem(".."), "certificate");
  const std::string out = Path("named");
  CCertificateGenerator generator = FormGenerator(out, L"2048");
  // Only the key of the first name is taken: the pair moves on together.
  ASSERT_TRUE(certstore::WriteFileAtomically(out + "/mx.example.test.key", "keep me", 0644));
  // The taken key name pushes both files to suffix -2, even though mx.example.test.crt itself was
  // still free.
  ASSERT_TRUE(generator.GenPEMSelfSignedCertificate()) << generator.GetLastErrorText();
  EXPECT_EQ(generator.GetWrittenFiles(),
            (std::vector<std::string>{out + "/mx.example.test-2.crt", out + "/mx.example.test-2.key"}));
  // A second run finds -2 taken and moves on to -3.
  ASSERT_TRUE(generator.GenPEMSelfSignedCertificate());
  EXPECT_EQ(generator.GetWrittenFiles().front(), out + "/mx.example.test-3.crt");
  std::string kept;
  ASSERT_TRUE(certstore::ReadWholeFile(out + "/mx.example.test.key", kept));
  EXPECT_EQ(kept, "keep me");
  // Five entries: the planted key plus the -2 and -3 pairs.
  EXPECT_EQ(Shell("ls '" + out + "' | wc -l").out, "5\n");
  generator.SetCommonName(L"\u65e5\u672c \u00e9");
  ASSERT_TRUE(generator.GenPKCS12SelfSignedCertificate()) << generator.GetLastErrorText();
  // A common name with no ASCII letters or digits gives the fallback file name, while the
  // certificate keeps the full UTF-8 common name.
  EXPECT_EQ(generator.GetWrittenFiles().front(), out + "/certificate.p12");
  ShellRun shown = Shell("openssl pkcs12 -in " + out + "/certificate.p12 -passin pass: -nokeys | openssl x509 -noout "
                         "-subject -nameopt utf8,sep_comma_plus_space");
  EXPECT_NE(shown.out.find("CN=\u65e5\u672c \u00e9"), std::string::npos) << shown.out;
}

TEST_F(CertStoreTest, ALinkPlantedAtTheTemporaryNameIsNotFollowed) {
  ASSERT_EQ(::geteuid(), 0u) << "run as root (test.sh does): only root is kept from following links";
  const std::string victim = Path("victim");
  ASSERT_TRUE(certstore::WriteFileAtomically(victim, "only root writes here", 0600));
  for (const bool newFile : {false, true}) {
    SCOPED_TRACE(newFile ? "new file" : "replaced file");
    const std::string key = Path(newFile ? "planted-new.key" : "planted.key");
    // The link is placed at the key's name with .new appended and points at the root-owned victim
    // file.
    ASSERT_EQ(::symlink(victim.c_str(), (key + ".new").c_str()), 0);
    const bool written = newFile ? certstore::WriteNewFile(key, "a key", 0644)
                                 : certstore::WriteFileAtomically(key, "a key", 0644);
    // Both writers, the one for a new file and the one that replaces a file, must refuse rather
    // than write through the link.
    EXPECT_FALSE(written);
    std::string text;
    ASSERT_TRUE(certstore::ReadWholeFile(victim, text));
    EXPECT_EQ(text, "only root writes here");
    struct stat info {};
    ASSERT_EQ(::stat(victim.c_str(), &info), 0);
    // The 07777 mask also covers the setuid, setgid and sticky bits, so the victim's mode must be
    // left exactly as it was.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
  }
}

TEST_F(CertStoreTest, ServableImportsInstallAndRefusalsLeaveTheStoreUnchanged) {
  MakeSignedPair(time(nullptr) - 60, 86400);
  ASSERT_EQ(Shell("openssl pkcs12 -export -name 'Mail gateway \u00e9' -in " + Path("server.pem") + " -inkey " +
                  Path("server.key") + " -passout pass:right -out " + Path("server.p12")).status, 0);
  ASSERT_EQ(Shell("openssl req -x509 -newkey rsa:1024 -nodes -days 2 -subj /CN=weak.test -keyout " + Path("weak.key") +
                  " -out " + Path("weak.pem")).status, 0);
  CCertificateGenerator generator;
  CCertificateGenerator::Request old;
  old.commonName = "old.test";
  old.notBefore = time(nullptr) - 7200;
  old.notAfter = time(nullptr) - 3600;
  ASSERT_TRUE(generator.GenerateSelfSigned(old, Path("expired.pem"), Path("expired.key")));
  // Something installed before, which every refusal must leave as it is.
  amcertdesk store(Path("certs"));
  // With servable-only set, this store must refuse the expired and 1024-bit pairs that the lenient
  // store at the end accepts.
  store.SetServableOnly(true);
  std::string before;
  // This install is snapshotted and then removed. Each case installs it again first, so a refusal
  // must leave the folder equal to the snapshot.
  ASSERT_TRUE(store.ImportPEMFiles(Path("server.pem"), Path("server.key"), before)) << store.GetLastErrorText();
  const std::string installed = Snapshot(Path("certs"));
  ASSERT_TRUE(store.Remove(before));

  struct Case {
    const char* name;
    std::string certificate;  // a .p12 file, or a PEM chain with `key`
    std::string key;
    std::string password;
    bool installs;
    std::string friendlyName;
  } cases[] = {
      {"PEM chain with its key", Path("server.pem"), Path("server.key"), "", true, "mx.example.test"},
      {"PKCS#12, right password", Path("server.p12"), "", "right", true, "Mail gateway \u00e9"},
      {"mismatched key", Path("server.pem"), Path("ca.key"), "", false, ""},
      {"PKCS#12, wrong password", Path("server.p12"), "", "wrong", false, ""},
      {"expired", Path("expired.pem"), Path("expired.key"), "", false, ""},
      {"1024-bit key", Path("weak.pem"), Path("weak.key"), "", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(store.ImportPEMFiles(Path("server.pem"), Path("server.key"), before));
    std::string id;
    // An empty key selects the PKCS#12 import, with the certificate field naming the .p12 file.
    const bool done = c.key.empty() ? store.ImportPKCS12(c.certificate, c.password, id)
                                    : store.ImportPEMFiles(c.certificate, c.key, id);
    EXPECT_EQ(done, c.installs) << store.GetLastErrorText();
    if (!c.installs) {
      EXPECT_FALSE(store.GetLastErrorText().empty());
      EXPECT_EQ(Snapshot(Path("certs")), installed);
      continue;
    }
    // Both accepted imports carry the same leaf as the preinstalled pair, so they yield the same
    // identifier.
    EXPECT_EQ(id, before);
    amCertificateID certificate(id, store);
    ASSERT_TRUE(certificate.IsValid());
    EXPECT_EQ(certificate.GetFriendlyName(), c.friendlyName);
    EXPECT_EQ(certificate.GetIssuedTo(), "mx.example.test");
    EXPECT_EQ(certificate.GetIssuedBy(), "Test Authority");
    EXPECT_EQ(Shell("openssl x509 -noout -serial -in " + Path("server.pem")).out,
              "serial=" + certificate.GetSerialNumber() + "\n");
    // The expiry is compared with OpenSSL's notAfter, converted by date -u to epoch seconds.
    EXPECT_EQ(Shell("date -u -d \"$(openssl x509 -noout -enddate -in " + Path("server.pem") + " | cut -d= -f2)\" +%s").out,
              std::to_string(certificate.GetExpiryDate()) + "\n");
    ASSERT_TRUE(store.Remove(id));
    EXPECT_EQ(Snapshot(Path("certs")), "");  // the friendly name goes with it
  }
  // Without the check the store still takes what the expiry tests need.
  amcertdesk lenient(Path("lenient"));
  std::string id;
  // Without servable-only, the expired pair installs.
  EXPECT_TRUE(lenient.ImportPEMFiles(Path("expired.pem"), Path("expired.key"), id)) << lenient.GetLastErrorText();
}

// A chosen name may hold a FIFO with no writer (left under an innocent name by another local user), a device
// that never ends, or a folder: each import refuses it at once, saying why, and the store stays as it was.
TEST_F(CertStoreTest, ImportsRefuseWhatIsNoRegularFileAtOnce) {
  MakeSignedPair(time(nullptr) - 60, 86400);
  // A FIFO with no writer: opening it for reading waits for a writer.
  ASSERT_EQ(::mkfifo(Path("waiting.pem").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(Path("folder.pem").c_str(), 0700), 0);
  amcertdesk store(Path("certs"));
  std::string before;
  ASSERT_TRUE(store.ImportPEMFiles(Path("server.pem"), Path("server.key"), before)) << store.GetLastErrorText();
  const std::string installed = Snapshot(Path("certs"));

  // /dev/zero never reaches an end when read, and a folder cannot be read as a file.
  const std::string specials[] = {Path("waiting.pem"), "/dev/zero", Path("folder.pem")};
  for (const std::string& special : specials) {
    struct Import {
      const char* name;
      std::string certificate;
      std::string key;  // empty: a PKCS#12 import of `certificate`
    } imports[] = {
        {"PEM certificate", special, Path("server.key")},
        {"PEM key", Path("server.pem"), special},
        {"PKCS#12", special, ""},
    };
    for (const Import& import : imports) {
      SCOPED_TRACE(std::string(import.name) + " at " + special);
      std::string id;
      bool done = true;
      {
        // Each import runs inside a 60-second Deadline scope labelled with the import and the
        // path.
        harness::Deadline deadline(std::chrono::seconds(60), std::string("the ") + import.name + " import of " + special);
        done = import.key.empty() ? store.ImportPKCS12(import.certificate, "right", id)
                                  : store.ImportPEMFiles(import.certificate, import.key, id);
      }
      EXPECT_FALSE(done);
      // The error text must name the path and the reason.
      EXPECT_NE(store.GetLastErrorText().find(special + " is not a regular file"), std::string::npos)
          << store.GetLastErrorText();
      EXPECT_EQ(Snapshot(Path("certs")), installed);
    }
  }
}

TEST_F(CertStoreTest, ManagementStateTravelsInItsNode) {
  CCertificateManagementData state;
  state.SetCertificateIDString("0123456789abcdef0123456789abcdef01234567");
  state.SetCSRPending(true);
  DataStore node;
  // The state with an identifier and a pending request is saved, turned into bytes, read into a
  // new node and loaded again, and must come back whole.
  ASSERT_TRUE(state.SaveConfigData(&node));
  std::vector<BYTE> bytes;
  ASSERT_TRUE(node.SerializeToBytes(bytes));
  DataStore copy;
  ASSERT_TRUE(copy.SerializeFromBytes(bytes.data(), bytes.size()));
  CCertificateManagementData loaded;
  ASSERT_TRUE(loaded.LoadConfigData(&copy));
  EXPECT_TRUE(loaded.IsCertificateInstalled());
  EXPECT_TRUE(loaded.IsCSRPending());
  EXPECT_EQ(loaded.GetCertificateIDString(), state.GetCertificateIDString());

  struct Case {
    const char* name;
    int installed;  // -1: absent
    const wchar_t* id;
    bool loads;
    bool expectInstalled;
  } cases[] = {
      {"identifier only (older nodes)", -1, L"0123456789abcdef0123456789abcdef01234567", true, true},
      {"flag 0 with an identifier", 0, L"0123456789abcdef0123456789abcdef01234567", true, false},
      {"flag 1 without identifier", 1, L"", true, false},
  };
  for (const Case& c : cases) {
    DataStore values;
    if (c.installed >= 0) values.SetData(L"CertificateInstalled", c.installed);
    values.SetData(L"CertificateID", c.id);
    CCertificateManagementData read;
    EXPECT_EQ(read.LoadConfigData(&values), c.loads) << c.name;
    EXPECT_EQ(read.IsCertificateInstalled(), c.expectInstalled) << c.name;
    EXPECT_FALSE(read.IsCSRPending()) << c.name;
  }
  DataStore wrong;
  wrong.SetData(L"CSRPending", L"yes");
  // A string where the flag is expected makes the load fail and leaves the earlier loaded state in
  // place.
  EXPECT_FALSE(loaded.LoadConfigData(&wrong));
  EXPECT_TRUE(loaded.IsCSRPending());  // unchanged
  // A null node is refused.
  EXPECT_FALSE(loaded.LoadConfigData(nullptr));
}

}  // namespace
